// Language fix-ups: the last step of a decode turns the resolved string into
// display text and interprets the small tags in square brackets that the
// translators write into the templates (articles by gender, number and first
// sound, plural endings, Korean particles, digit separators, feminine word
// forms). Mark-up in angle brackets is passed through for the mark-up text.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

namespace {

// Cuts the source into spans, binds each bracketed span to a row of the rule table, then writes
// the spans in order to the destination. The binding is finished before any writing starts,
// because the rules look along the span array in both directions for markers and neighbouring
// words. Some endings and word replacements also change characters already written, so the spans
// have to be handled from left to right. One flag, set when an article is dropped or joined to its
// word, carries over to the next span of ordinary text.
typedef TextContext::Span Span;

enum : unsigned
{
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    // Spaces, punctuation, backslash escapes and tags that match no row. Only this type has its
    // escapes resolved and can lose a leading space.
    SPAN_TYPE_OTHER = 3,
};

enum : unsigned
{
    // Boundaries and markers write nothing themselves; they exist for the searches that other tags
    // make along the spans.
    FIXUP_TYPE_BOUNDARY = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_GENDER = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_MARKER = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// One past the real language numbers, so it can stand in a row's language field as a wildcard.
const unsigned ANY_LANGUAGE = LANGUAGES;
// The positions worked out for a tag are 0 (directly after a word, other tags ignored) and 1
// (anywhere else), so 2 is free to mean either.
const unsigned ANY_POSITION = 2;
const unsigned EN = TEXT_LANGUAGE_ENGLISH;
const unsigned KO = TEXT_LANGUAGE_KOREAN;
const unsigned FR = TEXT_LANGUAGE_FRENCH;
const unsigned DE = TEXT_LANGUAGE_GERMAN;
const unsigned IT = TEXT_LANGUAGE_ITALIAN;
const unsigned ES = TEXT_LANGUAGE_SPANISH;

// Indexes of the rows that the rules test by name.
enum ERow : unsigned
{
    // These values index s_fixupRows directly, so they must follow the order of its first 19 rows.
    // The size check on the table does not notice two rows that have changed places.
    ROW_SEP,
    ROW_LBRACKET,
    ROW_RBRACKET,
    ROW_NULL,
    ROW_B,
    ROW_M,
    ROW_F,
    ROW_N,
    ROW_PM,
    ROW_PF,
    ROW_PN,
    ROW_P,
    ROW_PLUR,
    ROW_SING,
    ROW_PROPER,
    ROW_U,
    ROW_NOSEP,
    ROW_MASCULINE,
    ROW_FEMININE,
};

struct FixupRow
{
    const char16_t* name;
    unsigned language;
    unsigned type;
    // Tells apart tags that share a name. In German, n after a word (position 0) is a plural
    // ending, while n in front of a word (position 1) is the neuter marker.
    unsigned position;
};

// Order matters at both ends: the first 19 rows are addressed through ERow, and the last five must
// be the Korean particles in the order of s_particles. Rows between them are found by name,
// language and position, and can be moved.
const FixupRow s_fixupRows[] = {
    {u"sep", ANY_LANGUAGE, FIXUP_TYPE_ESCAPE, ANY_POSITION},
    {u"lbracket", ANY_LANGUAGE, FIXUP_TYPE_ESCAPE, ANY_POSITION},
    {u"rbracket", ANY_LANGUAGE, FIXUP_TYPE_ESCAPE, ANY_POSITION},
    {u"null", ANY_LANGUAGE, FIXUP_TYPE_ESCAPE, ANY_POSITION},
    {u"b", ANY_LANGUAGE, FIXUP_TYPE_BOUNDARY, ANY_POSITION},
    {u"m", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"f", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"n", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"pm", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"pf", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"pn", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"p", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"plur", ANY_LANGUAGE, FIXUP_TYPE_MARKER, ANY_POSITION},
    {u"sing", ANY_LANGUAGE, FIXUP_TYPE_MARKER, ANY_POSITION},
    {u"proper", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"u", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"nosep", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"masculine", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"feminine", ANY_LANGUAGE, FIXUP_TYPE_MARKER, 1},
    {u"f:\"", ANY_LANGUAGE, FIXUP_TYPE_GENDER, 0},
    {u"\"", ANY_LANGUAGE, FIXUP_TYPE_PLURAL, 0},
    {u"pl:\"", ANY_LANGUAGE, FIXUP_TYPE_PLURAL, 0},
    {u"an", EN, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"the", EN, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"s", EN, FIXUP_TYPE_PLURAL, 0},
    {u"s", FR, FIXUP_TYPE_PLURAL, 0},
    {u"s", DE, FIXUP_TYPE_PLURAL, 0},
    {u"s", ES, FIXUP_TYPE_PLURAL, 0},
    {u"un", FR, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"le", FR, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"x", FR, FIXUP_TYPE_PLURAL, 0},
    {u"al", FR, FIXUP_TYPE_PLURAL, 0},
    {u"der", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"den", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"dem", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"des", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"ein", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"einen", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"einem", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"eines", DE, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"e", DE, FIXUP_TYPE_PLURAL, 0},
    {u"e", IT, FIXUP_TYPE_PLURAL, 0},
    {u"en", DE, FIXUP_TYPE_PLURAL, 0},
    {u"er", DE, FIXUP_TYPE_PLURAL, 0},
    {u"n", DE, FIXUP_TYPE_PLURAL, 0},
    {u"il", IT, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"un", IT, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"a", IT, FIXUP_TYPE_PLURAL, 0},
    {u"i", IT, FIXUP_TYPE_PLURAL, 0},
    {u"hi", IT, FIXUP_TYPE_PLURAL, 0},
    {u"_", IT, FIXUP_TYPE_PLURAL, 0},
    {u"el", ES, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"un", ES, FIXUP_TYPE_ARTICLE, ANY_POSITION},
    {u"es", ES, FIXUP_TYPE_PLURAL, 0},
    {u"\uC740\uB294", KO, FIXUP_TYPE_PARTICLE, ANY_POSITION},       // eun / neun
    {u"\uC774\uAC00", KO, FIXUP_TYPE_PARTICLE, ANY_POSITION},       // i / ga
    {u"\uC744\uB97C", KO, FIXUP_TYPE_PARTICLE, ANY_POSITION},       // eul / reul
    {u"\uACFC\uC640", KO, FIXUP_TYPE_PARTICLE, ANY_POSITION},       // gwa / wa
    {u"\uC73C\uB85C\uB85C", KO, FIXUP_TYPE_PARTICLE, ANY_POSITION}, // euro / ro
};
static_assert(sizeof(s_fixupRows) / sizeof(s_fixupRows[0]) == 59, "59 rows");

// The particles by the sound class of the preceding word (0, 1, unknown).
const char16_t* s_particles[5][3] = {
    {u"\uC740", u"\uB294", u"\uC740(\uB294)"},       {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"},
    {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"},       {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"},
    {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"},
};

// Everything from 0xC0 up counts as part of a word, which takes in accented letters and Hangul.
// Apostrophes and hyphens do not, so they split a word into several spans.
bool IsWordChar(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
           ch >= 0xC0;
}

// The longest name of a row.
const unsigned FIXUP_NAME_MAX = 9;

const FixupRow* FindRow(const char16_t* name, unsigned length, unsigned language, unsigned position)
{
    // An empty tag such as [] ends here, and the upper limit keeps the copy below within its
    // buffer. A new row with a name longer than FIXUP_NAME_MAX could not be found until that
    // constant is raised.
    if (!length || length > FIXUP_NAME_MAX)
        return nullptr;
    char16_t lower[FIXUP_NAME_MAX + 1];
    // Names compare with only A to Z folded, as their hash does.
    for (unsigned i = 0; i < length; ++i)
        lower[i] = name[i] >= u'A' && name[i] <= u'Z' ? char16_t(name[i] + 32) : name[i];
    lower[length] = 0;
    for (const FixupRow& row : s_fixupRows) {
        // The first letter is compared before the full string as a cheap filter. Language and
        // position have to agree as well, or be wildcards in the row.
        if (row.name[0] == lower[0] && (row.language == language || row.language == ANY_LANGUAGE) &&
            (row.position == position || row.position == ANY_POSITION) &&
            !StrCmp(row.name, lower, STR_UNBOUNDED))
            return &row;
    }
    return nullptr;
}

enum EGender : unsigned
{
    // The order is relied on: these values index the article tables of French, German and Italian,
    // and GenderNumber derives them from a position in its marker list.
    GENDER_M,
    GENDER_F,
    GENDER_N,
};

// Applies the rules to one string. It is initialised as an aggregate in TextFixup, so the order of
// the members up to gender must match the initialiser there.
struct CFixup
{
    const char16_t* src;
    TArray<Span>& spans;
    TArray<char16_t>* dest;
    unsigned language;
    // Used only by Feminine, when the string has no marker of its own; any value but zero selects
    // the feminine form.
    unsigned gender;
    // Asks the next WriteSpan to leave out one leading space. Tags that write nothing do not clear
    // it, so it survives markers standing between the article and the space.
    bool dropSpace = false;

    const FixupRow* Row(unsigned k) const
    {
        return spans[k].spanType == SPAN_TYPE_FIXUP
                   ? static_cast<const FixupRow*>(spans[k].fixupData)
                   : nullptr;
    }
    // By row, not by name: the German ending n is not the neuter marker.
    bool Is(unsigned k, ERow row) const { return Row(k) == &s_fixupRows[row]; }
    // An article or [b] ends the reach of a marker, so that in a sentence with two nouns each
    // article sees only the markers of its own noun.
    bool IsStop(unsigned k) const
    {
        const FixupRow* row = Row(k);
        return row && (row->type == FIXUP_TYPE_ARTICLE || row->type == FIXUP_TYPE_BOUNDARY);
    }
    // Numbers are left out so that a count before the noun does not hide a plural marker that
    // comes after it.
    bool IsWordNotDigit(unsigned k) const
    {
        const Span& s = spans[k];
        return s.spanType == SPAN_TYPE_WORD && !(src[s.start] >= u'0' && src[s.start] <= u'9');
    }

    // The first tag after k among the names, before the next article or
    // boundary; -1 when none.
    // Whether the tag follows before the next article or boundary.
    bool FindForward(unsigned k, ERow row) const
    {
        for (unsigned m = k + 1; m < spans.Count() && !IsStop(m); ++m) {
            if (Is(m, row))
                return true;
        }
        return false;
    }

    // A [u] within the article's reach suppresses the article altogether.
    bool Dropping(unsigned k) const { return FindForward(k, ROW_U); }
    // A proper name takes no English article; in the other languages with articles it turns the
    // indefinite article into the definite one.
    bool Proper(unsigned k) const { return FindForward(k, ROW_PROPER); }

    // Number of the noun after an article, decided by the first number marker met. The markers pm,
    // pf, pn and p count wherever they stand in the article's reach, but plur counts only if no
    // word other than a number comes before it. With no marker the noun is singular.
    bool PluralForward(unsigned k) const
    {
        bool word = false;
        for (unsigned m = k + 1; m < spans.Count() && !IsStop(m); ++m) {
            if (Is(m, ROW_PM) || Is(m, ROW_PF) || Is(m, ROW_PN) || Is(m, ROW_P))
                return true;
            if (Is(m, ROW_PLUR))
                return !word;
            if (Is(m, ROW_SING))
                return false;
            if (IsWordNotDigit(m))
                word = true;
        }
        return false;
    }

    // Number for an ending or a replacement, read from the nearest marker to the left. Words in
    // between do not matter here, so in "[plur]iron sword[s]" the ending still finds plur and is
    // written.
    bool PluralBackward(unsigned k) const
    {
        for (unsigned m = k; m-- > 0 && !IsStop(m);) {
            if (Is(m, ROW_PM) || Is(m, ROW_PF) || Is(m, ROW_PN) || Is(m, ROW_P) || Is(m, ROW_PLUR))
                return true;
            if (Is(m, ROW_SING))
                return false;
        }
        return false;
    }

    EGender Gender(unsigned k) const
    {
        for (unsigned m = k + 1; m < spans.Count() && !IsStop(m); ++m) {
            if (Is(m, ROW_M) || Is(m, ROW_PM))
                return GENDER_M;
            if (Is(m, ROW_F) || Is(m, ROW_PF))
                return GENDER_F;
            if (Is(m, ROW_N) || Is(m, ROW_PN))
                return GENDER_N;
        }
        // The neuter doubles as "not marked", which is why the French tables hold forms such as
        // "un(e)" in that column.
        return GENDER_N;
    }

    // Italian and Spanish: the gender, and whether it is plural.
    EGender GenderNumber(unsigned k, bool* plural) const
    {
        EGender g = GENDER_N;
        bool found = false;
        bool markerPlural = false;
        bool tagPlural = false;
        bool word = false;
        // Unlike PluralForward this reads the whole reach of the article. The first gender marker
        // fixes the gender, while among p, plur and sing the last one that applies decides. A
        // later sing does not undo the plural of pm, pf or pn.
        for (unsigned m = k + 1; m < spans.Count() && !IsStop(m); ++m) {
            if (!found) {
                const ERow names[] = {ROW_M, ROW_F, ROW_N, ROW_PM, ROW_PF, ROW_PN};
                for (unsigned i = 0; i < 6; ++i) {
                    if (Is(m, names[i])) {
                        // The list holds three singular markers and then the same genders in the
                        // plural. For example pf is at index 4: 4 % 3 gives GENDER_F, and 4 >= 3
                        // makes it plural.
                        g = EGender(i % 3);
                        markerPlural = i >= 3;
                        found = true;
                    }
                }
            }
            if (Is(m, ROW_P) || (Is(m, ROW_PLUR) && !word))
                tagPlural = true;
            else if (Is(m, ROW_SING))
                tagPlural = false;
            if (IsWordNotDigit(m))
                word = true;
        }
        *plural = markerPlural || tagPlural;
        return g;
    }

    // The first word span after k: its start and length (0 when none).
    unsigned NextWord(unsigned k, const char16_t** word) const
    {
        // Does not stop at an article or boundary, and numbers count as words, since what matters
        // is the text that will sound next after the article.
        for (unsigned m = k + 1; m < spans.Count(); ++m) {
            if (spans[m].spanType == SPAN_TYPE_WORD) {
                *word = src + spans[m].start;
                // The end of a span is its last character, not one past it, hence the + 1.
                return spans[m].end - spans[m].start + 1;
            }
        }
        *word = nullptr;
        return 0;
    }

    void Write(const char16_t* text) { dest->Append(text, StrLen(text)); }
    // Used when an article is left out: "[the] [u]Gold" becomes "Gold" without the space that
    // followed the tag.
    void Drop() { dropSpace = true; }
    // For forms ending in an apostrophe, which must touch the next word: "l'" and "arbre" give
    // "l'arbre".
    void WriteNoSpace(const char16_t* text)
    {
        Write(text);
        dropSpace = true;
    }

    // Replaces the word at the end of what has been written.
    void ReplaceWord(const Span& tag)
    {
        unsigned count = dest->Count();
        while (count && IsWordChar((*dest)[count - 1]))
            --count;
        dest->Truncate(count);
        dest->Append(src + tag.textStart, tag.textLength);
    }

    void WriteSpan(const Span& s)
    {
        unsigned i = s.start;
        // Characters the loop below would discard are skipped first, so that they cannot hide the
        // space. Only one space goes, and only from ordinary text; a word or mark-up span just
        // clears the flag.
        if (dropSpace && s.spanType == SPAN_TYPE_OTHER) {
            while (i <= s.end && (src[i] == TERM_INTERMEDIATE || src[i] == CONCAT_LITERAL))
                ++i;
            if (i <= s.end && src[i] == u' ')
                ++i;
        }
        dropSpace = false;
        if (s.spanType == SPAN_TYPE_WORD) { // words as they stand
            dest->Append(src + i, s.end + 1 - i);
            return;
        }
        const unsigned start = dest->Count();
        // Grows the output to the most this span can need, so the loop can write through a plain
        // pointer. The Truncate at the end gives back what was skipped.
        dest->SetCount(start + s.end + 1 - i);
        char16_t* out = dest->Ptr() + start;
        for (; i <= s.end; ++i) {
            const char16_t ch = src[i];
            if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
                continue;
            // Steps past the backslash so that the character after it is written whatever it is. A
            // backslash that is the last character of the span has nothing to escape and is kept,
            // and in mark-up backslashes stay as they are.
            if (ch == u'\\' && s.spanType == SPAN_TYPE_OTHER && i < s.end)
                ++i;
            *out++ = src[i];
        }
        dest->Truncate(unsigned(out - dest->Ptr()));
    }

    void Separator(unsigned k)
    {
        // Looks back through the number for [nosep]. Digits are word spans and do not stop the
        // search, but a space or other punctuation does, so the marker affects only the number it
        // belongs to.
        for (unsigned m = k; m-- > 0;) {
            if (spans[m].spanType == SPAN_TYPE_OTHER || Is(m, ROW_B))
                break;
            if (Is(m, ROW_NOSEP))
                return;
        }
        // In German "1[sep]234" becomes "1.234"; in languages not listed here it becomes "1,234".
        const bool stop = language == FR || language == DE || language == IT || language == ES;
        dest->Push(stop ? u'.' : u',');
    }

    bool Feminine() const
    {
        // Searches the whole string, across articles and boundaries, and the first masculine or
        // feminine marker overrides the gender given by the caller.
        for (unsigned m = 0; m < spans.Count(); ++m) {
            if (Is(m, ROW_MASCULINE))
                return false;
            if (Is(m, ROW_FEMININE))
                return true;
        }
        return gender != 0;
    }

    void English(unsigned k, const FixupRow* row)
    {
        if (!StrCmp(row->name, u"an", STR_UNBOUNDED)) {
            if (Proper(k) || Dropping(k))
                return Drop();
            const char16_t* word;
            const unsigned length = NextWord(k, &word);
            // With no word left in the string the choice cannot be made, so both forms are shown.
            if (!length)
                return Write(u"a(n)");
            const char16_t first = StrCharToLower(word[0]);
            // The digit 8 is listed because it is read as "eight": "an 8", but "a 7".
            const bool vowel = first == u'a' || first == u'e' || first == u'i' || first == u'o' ||
                               first == u'u' || first == u'8';
            return Write(vowel ? u"an" : u"a");
        }
        if (!StrCmp(row->name, u"the", STR_UNBOUNDED)) {
            if (Proper(k) || Dropping(k))
                return Drop();
            return Write(u"the");
        }
        // The article rows have returned by now, so the ending s is the only English row that gets
        // here.
        if (PluralBackward(k))
            Write(row->name); // s
    }

    void Korean(unsigned k, const FixupRow* row)
    {
        // Class 0 is a word ending in a consonant, class 1 one ending in a vowel. Class 2 stays
        // when there is no word before the tag or its last character is neither Hangul nor a
        // digit, and writes both forms.
        unsigned soundClass = 2;
        for (unsigned m = k; m-- > 0;) {
            if (spans[m].spanType != SPAN_TYPE_WORD)
                continue;
            const char16_t last = src[spans[m].end];
            // Hangul syllables are laid out in blocks of 28, one for each final consonant, with
            // the first having none. U+AC00 leaves 0 and gives class 1; U+AC01 leaves 1 and gives
            // class 0.
            if (last >= 0xAC00 && last <= 0xD7A3)
                soundClass = (last - 0xAC00) % 28 ? 0 : 1;
            else if (last >= u'0' && last <= u'9')
                soundClass = u"0110100001"[last - u'0'] - u'0';
            break;
        }
        // The particle rows are the last five of the table, so with 59 rows the first of them, row
        // 54, gives 0. A row added after them would shift every particle.
        const unsigned particle =
            unsigned(row - s_fixupRows) - (sizeof(s_fixupRows) / sizeof(s_fixupRows[0]) - 5);
        Write(s_particles[particle][soundClass]);
    }

    void French(unsigned k, const FixupRow* row)
    {
        const bool un = !StrCmp(row->name, u"un", STR_UNBOUNDED);
        if (un || !StrCmp(row->name, u"le", STR_UNBOUNDED)) {
            if (Dropping(k))
                return Drop();
            // For a proper name "un" falls through to the definite forms below.
            if (un && !Proper(k)) {
                if (PluralForward(k))
                    return Write(u"des");
                const char16_t* forms[] = {u"un", u"une", u"un(e)"};
                return Write(forms[Gender(k)]);
            }
            // Must come before the test for a vowel, because the plural "les" is not shortened.
            if (PluralForward(k))
                return Write(u"les");
            const char16_t* word;
            if (NextWord(k, &word)) {
                const char16_t first = StrCharToLower(word[0]);
                if (first == u'a' || first == u'e' || first == u'i' || first == u'o' ||
                    first == u'u' || first == u'y')
                    return WriteNoSpace(u"l'");
            }
            const char16_t* forms[] = {u"le", u"la", u"le(la)"};
            return Write(forms[Gender(k)]);
        }
        if (!PluralBackward(k))
            return;
        // With a plural marker before it, "cheval" loses its l and gains "ux".
        if (!StrCmp(row->name, u"al", STR_UNBOUNDED)) {
            // "-al" becomes "-aux" (cheval, chevaux), in the word's own case;
            // a word with another ending stands as it is.
            const unsigned count = dest->Count();
            const char16_t l = count ? (*dest)[count - 1] : 0;
            const char16_t a = count > 1 ? (*dest)[count - 2] : 0;
            if ((l == u'l' || l == u'L') && (a == u'a' || a == u'A')) {
                dest->Pop();
                Write(l == u'L' ? u"UX" : u"ux");
            }
            return;
        }
        Write(row->name); // s, x
    }

    void German(unsigned k, const FixupRow* row)
    {
        // Rows are the four cases of the definite article, then the same four of the indefinite.
        // Columns are masculine, feminine, neuter and plural; the indefinite article has no
        // plural, hence the null pointers.
        static const char16_t* const articles[8][4] = {
            {u"der", u"die", u"das", u"die"},        {u"den", u"die", u"das", u"die"},
            {u"dem", u"der", u"dem", u"den"},        {u"des", u"der", u"des", u"der"},
            {u"ein", u"eine", u"ein", nullptr},      {u"einen", u"eine", u"ein", nullptr},
            {u"einem", u"einer", u"einem", nullptr}, {u"eines", u"einer", u"eines", nullptr},
        };
        if (row->type == FIXUP_TYPE_ARTICLE) {
            static const char16_t* const names[8] = {u"der", u"den",   u"dem",   u"des",
                                                     u"ein", u"einen", u"einem", u"eines"};
            unsigned tag = 0;
            // Has no bound of its own: every German article row in s_fixupRows must also be in
            // names, in the same order as the rows of articles.
            while (StrCmp(names[tag], row->name, STR_UNBOUNDED))
                ++tag;
            if (Dropping(k))
                return Drop();
            // Moves from the indefinite to the definite article in the same case: "einen" is 5,
            // becomes 1, and a masculine name gets "den".
            if (tag >= 4 && Proper(k))
                tag -= 4;
            if (PluralForward(k)) {
                if (!articles[tag][3])
                    return Drop();
                return Write(articles[tag][3]);
            }
            return Write(articles[tag][Gender(k)]);
        }
        if (PluralBackward(k))
            Write(row->name); // e, en, er, n, s
    }

    static bool IsItalianVowel(char16_t ch)
    {
        // Small letters only, so callers that want case ignored lower the character first. A zero,
        // as passed for a word of one letter, is not a vowel.
        static const char16_t vowels[] =
            u"aeiou\u00E0\u00E4\u00E8\u00EB\u00EC\u00EF\u00F2\u00F6\u00F9\u00FC";
        for (const char16_t* v = vowels; *v; ++v) {
            if (*v == ch)
                return true;
        }
        return false;
    }

    // Sorts the next word by its opening sound: 0 for a plain consonant, 1 for a vowel, which
    // takes the apostrophe, 2 for the groups that need "uno" and "lo", and 3 when there is no
    // word.
    unsigned ItalianClass(unsigned k) const
    {
        const char16_t* word;
        const unsigned length = NextWord(k, &word);
        if (!length)
            return 3;
        const char16_t a = StrCharToLower(word[0]);
        const char16_t b = length > 1 ? StrCharToLower(word[1]) : 0;
        if (IsItalianVowel(a) || a == u'h' || a == u'y') {
            // An i before another vowel sounds like a consonant, so the word belongs with "lo" and
            // not with "l'".
            if ((a == u'i' || a == 0xEC || a == 0xEF) && IsItalianVowel(b))
                return 2;
            return 1;
        }
        // "scudo" starts with s and a consonant and gets class 2, so "lo scudo"; "sole" has a
        // vowel after the s and gets class 0, so "il sole".
        if ((a == u'g' && b == u'n') || (a == u'p' && (b == u'n' || b == u's')) || a == u'x' ||
            a == u'z' || (a == u's' && !IsItalianVowel(b)))
            return 2;
        return 0;
    }

    void Italian(unsigned k, const FixupRow* row)
    {
        // [tag][class][masc, fem, neuter, masc pl, fem pl, neuter pl]; a
        // trailing apostrophe joins the next word.
        static const char16_t* const forms[2][3][6] = {
            {
                {u"un", u"una", u"un", u"dei", u"delle", u"un"},
                {u"un", u"un'", u"un", u"degli", u"delle", u"un"},
                {u"uno", u"una", u"uno", u"degli", u"delle", u"uno"},
            },
            {
                {u"il", u"la", u"il", u"i", u"le", u"il"},
                {u"l'", u"l'", u"l'", u"gli", u"le", u"l'"},
                {u"lo", u"la", u"lo", u"gli", u"le", u"lo"},
            },
        };
        if (row->type == FIXUP_TYPE_ARTICLE) {
            if (Dropping(k))
                return Drop();
            unsigned tag = !StrCmp(row->name, u"un", STR_UNBOUNDED) ? 0 : 1;
            if (tag == 0 && Proper(k))
                tag = 1;
            const unsigned soundClass = ItalianClass(k);
            // The class is also an index into forms, which has only three, so this return must
            // stay ahead of the lookup.
            if (soundClass == 3)
                return;
            bool plural;
            const EGender g = GenderNumber(k, &plural);
            // For "[il] [pm]scudi" the tag is 1, the class 2 and the column 0 + 3, which gives
            // "gli".
            const char16_t* form = forms[tag][soundClass][g + (plural ? 3 : 0)];
            const unsigned length = StrLen(form);
            return form[length - 1] == u'\'' ? WriteNoSpace(form) : Write(form);
        }
        // Italian plurals replace the final vowel instead of adding to it: after a plural marker
        // "spada[e]" loses its a and becomes "spade". A word that does not end in a listed vowel
        // is left alone, and the count is tested first because Top needs an element.
        if (!PluralBackward(k) || !dest->Count() || !IsItalianVowel(dest->Top()))
            return;
        dest->Pop();
        // The underscore only removes the vowel: "figlio[_]" becomes "figli".
        if (StrCmp(row->name, u"_", STR_UNBOUNDED))
            Write(row->name); // e, a, i, hi
    }

    void Spanish(unsigned k, const FixupRow* row)
    {
        if (row->type == FIXUP_TYPE_ARTICLE) {
            if (Dropping(k))
                return Drop();
            const bool un = !StrCmp(row->name, u"un", STR_UNBOUNDED) && !Proper(k);
            bool plural;
            const EGender g = GenderNumber(k, &plural);
            if (g == GENDER_F)
                return Write(plural ? (un ? u"unas" : u"las") : (un ? u"una" : u"la"));
            if (g == GENDER_M && plural)
                return Write(un ? u"unos" : u"los");
            // Reached by the masculine singular and by nouns without a masculine or feminine
            // marker.
            return Write(un ? u"un" : u"el");
        }
        if (PluralBackward(k))
            Write(row->name); // s, es
    }

    void Tag(unsigned k)
    {
        const Span& s = spans[k];
        const FixupRow* row = Row(k);
        if (!row)
            return WriteSpan(s);
        switch (row->type) {
            // The row null is also of this type; it matches none of the tests and writes nothing.
            case FIXUP_TYPE_ESCAPE:
                if (Is(k, ROW_SEP))
                    Separator(k);
                else if (Is(k, ROW_LBRACKET))
                    dest->Push(u'[');
                else if (Is(k, ROW_RBRACKET))
                    dest->Push(u']');
                return;
            case FIXUP_TYPE_GENDER:
                if (Feminine())
                    ReplaceWord(s);
                return;
            case FIXUP_TYPE_PLURAL:
                // The quoted forms work in any language and replace the whole word, as in
                // "[plur]mouse[pl:"mice"]". Plural rows tied to a language are endings and go on
                // to that language's rules.
                if (row->language == ANY_LANGUAGE) {
                    if (PluralBackward(k))
                        ReplaceWord(s);
                    return;
                }
                break;
            case FIXUP_TYPE_BOUNDARY:
            case FIXUP_TYPE_MARKER:
                return;
        }
        // Goes by the language of the row, not of the text. A tag found through the fallback to
        // English is therefore handled by the English rules even in a text of another language.
        switch (row->language) {
            case EN:
                return English(k, row);
            case KO:
                return Korean(k, row);
            case FR:
                return French(k, row);
            case DE:
                return German(k, row);
            case IT:
                return Italian(k, row);
            case ES:
                return Spanish(k, row);
        }
    }
};

void AddSpan(TArray<Span>* spans, unsigned type, unsigned start, unsigned end)
{
    // Joins neighbouring pieces of the same type, so an escape and the punctuation around it form
    // one span. Tags are kept apart because each needs its own row.
    if (type != SPAN_TYPE_FIXUP && spans->Count()) {
        Span& last = spans->Top();
        if (last.spanType == type && last.end + 1 == start) {
            last.end = end;
            return;
        }
    }
    Span span = {start, end, type, nullptr, 0, 0, 0, 0};
    spans->Push(span);
}

void Tokenise(const char16_t* src, TArray<Span>* spans)
{
    unsigned i = 0;
    while (src[i]) {
        const char16_t ch = src[i];
        if (ch == u'[') {
            unsigned j = i + 1;
            // A tag cannot contain another opening bracket: in "[a[b]" the part "[a" becomes
            // ordinary text and "[b]" is read as a tag. An opening bracket that is never closed is
            // ordinary text too.
            while (src[j] && src[j] != u']' && src[j] != u'[')
                ++j;
            if (src[j] == u']') {
                AddSpan(spans, SPAN_TYPE_FIXUP, i, j);
                i = j + 1;
            } else {
                AddSpan(spans, SPAN_TYPE_OTHER, i, j - 1);
                i = j;
            }
            continue;
        }
        if (ch == u'<') {
            unsigned j = i + 1;
            while (src[j] && src[j] != u'>')
                ++j;
            if (src[j] == u'>') {
                AddSpan(spans, SPAN_TYPE_MARKUP, i, j);
                i = j + 1;
                continue;
            }
        }
        // Taking both characters at once keeps an escaped bracket from opening a tag. A backslash
        // at the very end of the string has no partner and is treated as ordinary text below.
        if (ch == u'\\' && src[i + 1]) {
            AddSpan(spans, SPAN_TYPE_OTHER, i, i + 1);
            i += 2;
            continue;
        }
        // A run of word characters, or of other characters up to the next
        // one that starts something else.
        const bool word = IsWordChar(ch);
        // Starts one past i, so the loop advances even on a "<" that has no closing ">".
        unsigned j = i + 1;
        while (src[j] && IsWordChar(src[j]) == word && src[j] != u'[' && src[j] != u'<' &&
               src[j] != u'\\')
            ++j;
        AddSpan(spans, word ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER, i, j - 1);
        i = j;
    }
}

} // namespace

// Appends to the destination without clearing it, and borrows the span array of the context, which
// must be empty on entry and is emptied again before returning.
void TextFixup(TextContext* context, TArray<char16_t>* destination, const char16_t* source,
               unsigned language, unsigned gender)
{
    TArray<Span>& spans = context->m_spanArray;
    ASSERT_MSG(!spans.Count(), "!m_spanArray.Count()");
    Tokenise(source, &spans);

    // Each tag's row.
    for (unsigned k = 0; k < spans.Count(); ++k) {
        Span& s = spans[k];
        if (s.spanType != SPAN_TYPE_FIXUP)
            continue;
        s.nameStart = s.start + 1;
        s.nameLength = s.end - s.nameStart;
        // In a quoted tag the name runs up to and including the first quote. For [f:"actress"]
        // starting at 0 the quotes are at 3 and 11, so the name is f:" with length 3 and the text
        // starts at 4 with length 7.
        if (source[s.end - 1] == u'"' && s.end - 1 >= s.nameStart) {
            unsigned quote = s.nameStart;
            while (source[quote] != u'"')
                ++quote;
            s.nameLength = quote + 1 - s.nameStart;
            s.textStart = quote + 1;
            // When the first quote is also the last there is no text between them, and the length
            // is set to 0 to avoid an unsigned wrap.
            s.textLength = s.end - 1 > quote ? s.end - 1 - s.textStart : 0;
        }
        unsigned position = 1;
        // Other tags are skipped, so in "word[s][n]" both count as standing after the word. Tags
        // that matched no row have already become ordinary text and do end the search.
        for (unsigned m = k; m-- > 0;) {
            if (spans[m].spanType == SPAN_TYPE_FIXUP)
                continue;
            position = spans[m].spanType == SPAN_TYPE_WORD ? 0 : 1;
            break;
        }
        const char16_t* name = source + s.nameStart;
        const FixupRow* row = FindRow(name, s.nameLength, language, position);
        // Only a tag unknown to the text's own language falls back to English, so where both have
        // a row, such as s, the language's own wins.
        if (!row && language != TEXT_LANGUAGE_ENGLISH)
            row = FindRow(name, s.nameLength, TEXT_LANGUAGE_ENGLISH, position);
        if (!row && TextLogAllowed(context)) {
            char16_t shown[16];
            StrCopy(shown, source + s.start, s.end - s.start + 2 < 16 ? s.end - s.start + 2 : 16);
            LogMsgW(2, u"Invalid text fixup %s hash %u language %u position %u", shown,
                    StrHashI(name, s.nameLength), language, position);
            LogMsgW(2, u"in text string \"%s\"", source);
        }
        // An unknown tag is not lost: it is written out as ordinary text with its brackets, and
        // the searches no longer see it as a tag.
        if (!row)
            s.spanType = SPAN_TYPE_OTHER;
        s.fixupData = row;
    }

    CFixup fixup{source, spans, destination, language, gender};
    for (unsigned k = 0; k < spans.Count(); ++k) {
        if (spans[k].spanType == SPAN_TYPE_FIXUP)
            fixup.Tag(k);
        else
            fixup.WriteSpan(spans[k]);
    }
    // The terminator is an element of the array, so the destination's count includes it.
    destination->Push(0);
    // The next call on this context asserts that the array is empty.
    spans.Truncate(0);
}
