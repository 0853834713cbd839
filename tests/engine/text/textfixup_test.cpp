// Template filling and the language fix-ups: one table of cases per
// language.
#include "engine/text/textint.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Runs the filling step alone, so the result still holds the tags and escapes that the fix-ups
// would resolve. The coded string must have a one-word id and no key, because coded + 1 skips
// exactly one word: for id 1 that is 0x0101, and the parameters follow.
std::u16string Fill(const char16_t* templ, const char16_t* coded)
{
    CTextBuffer out;
    const char16_t* end = TextParserFillTemplate(coded + 1, templ, &out);
    // The filler has to walk past every parameter, used by the template or not. With "a%num2%b"
    // the only parameter is of another kind, yet the returned pointer must still stand on the
    // final word.
    EXPECT_EQ(*end, TERM_FINAL);
    // Count() is the text length as it stands: the filler adds no ending zero, and one would
    // become part of the returned string and fail the comparison.
    return std::u16string(out.Ptr(), out.Count());
}

// Runs the fix-ups alone. They read a coded string rather than bare text, so the text is wrapped
// as one literal run, and the zero that c_str() supplies after TERM_INTERMEDIATE ends the whole
// string.
std::u16string Fix(unsigned language, const std::u16string& text, unsigned gender = 0)
{
    std::u16string source;
    source.push_back(CONCAT_LITERAL);
    source += text;
    source.push_back(TERM_INTERMEDIATE);
    TArray<char16_t> out;
    TextFixup(TextContextGet(), &out, source.c_str(), language, gender);
    // Unlike the buffer in Fill, this output counts its ending zero, so even an empty text has a
    // count of 1 and the length is Count() - 1. The count is tested first so that Top() is not
    // asked of an empty array.
    EXPECT_TRUE(out.Count() && out.Top() == 0);
    return std::u16string(out.Ptr(), out.Count() - 1);
}

struct FixCase
{
    const char16_t* text;
    const char16_t* expected;
    // Rows that leave this out run with gender 0; 1 selects the [f:"..."] form of a word.
    unsigned gender = 0;
};

void CheckLanguage(unsigned language, std::initializer_list<FixCase> cases)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all failing rows of a
    // language. Fix returns a std::u16string, which makes the comparison one of contents and not
    // of pointers.
    for (const FixCase& c : cases)
        EXPECT_EQ(Fix(language, c.text, c.gender), c.expected) << "language " << language;
}

} // namespace

// Filling does not punctuate numbers itself. It writes [sep] between groups of three digits and
// then [sing] or [plur], which the fix-ups turn into the language's separator and word endings.
// Only the value 1 gives [sing]; 0 counts as plural.
TEST(TextTemplate, FillsPlaceholders)
{
    const struct
    {
        const char16_t* templ;
        uint32_t value;
        const char16_t* expected;
    } numbers[] = {
        {u"%num1%", 1234567, u"1[sep]234[sep]567[plur]"},
        {u"%num1%", 999, u"999[plur]"},
        {u"%num1%", 1000, u"1[sep]000[plur]"},
        {u"%num1%", 1, u"1[sing]"},
        {u"%num1%", 0, u"0[plur]"},
        {u"<%NUM1%>", 5, u"<5[plur]>"}, // names without regard to case
        {u"a%num7%b", 5, u"ab"},        // a name outside the table
        {u"a%num2%b", 5, u"ab"},        // no parameter of that kind
        {u"100%%", 5, u"100%"},
        {u"a %num1", 5, u"a "}, // no closing percent sign
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(Fill(c.templ, TextEncode(1, TEXT_PARAM_NUMBER_1, c.value, TEXT_PARAM_END)),
                  c.expected)
            << c.value;
    }
    // %str1% takes the first kind-7 parameter; escapes stay for the fix-ups.
    const char16_t* coded = TextEncode(1, TEXT_PARAM_LITERAL_1, u"x[", TEXT_PARAM_LITERAL_1, u"y",
                                       TEXT_PARAM_LITERAL_2, u"z", TEXT_PARAM_END);
    // Filling does not use a parameter up, so both %str1% give x\[ and the second literal, y, is
    // never reached. %str3% has no parameter and leaves nothing after the last slash.
    EXPECT_EQ(Fill(u"%str1%/%str1%/%str2%/%str3%", coded), u"x\\[/x\\[/z/");
    TextBufferRecycle();
}

// The article goes by the next word's first characters, not its sound: "hour" gets "a", "8" gets
// "an" and "18" gets "a". With no word after it, both forms are printed as "a(n)". [proper] and
// [u] remove the article together with the space after it.
TEST(TextFixup, English)
{
    // [sing], [plur] and [p] set a number that a later ending or replacement reads: [s] appends to
    // the word, while ["wolves"] and [pl:"mice"] replace it whole. [nosep] drops all the
    // separators after it in its row. [masculine] and [feminine] override the gender passed in,
    // and the space after them stays.
    CheckLanguage(TEXT_LANGUAGE_ENGLISH,
                  {
                      {u"[an] apple", u"an apple"},
                      {u"[an] hour", u"a hour"},
                      {u"[an] 8 ball", u"an 8 ball"},
                      {u"[an] 18", u"a 18"},
                      {u"take [an]", u"take a(n)"},
                      {u"[an][proper] Ascalon", u"Ascalon"},
                      {u"[the][u] gold", u"gold"},
                      {u"[the] sword", u"the sword"},
                      {u"3[plur] sword[s]", u"3 swords"},
                      {u"1[sing] sword[s]", u"1 sword"},
                      {u"[p]wolf[\"wolves\"]", u"wolves"},
                      {u"1[sing] wolf[\"wolves\"]", u"1 wolf"},
                      {u"2[plur] mouse[pl:\"mice\"]", u"2 mice"},
                      {u"[b]2[plur] [b]cat[s]", u"2 cat"}, // a boundary ends the search
                      {u"12[sep]345", u"12,345"},
                      {u"[nosep]12[sep]345[sep]678", u"12345678"},
                      {u"a \\[x\\] \\\\ b", u"a [x] \\ b"},
                      {u"[lbracket]x[rbracket][null]", u"[x]"},
                      {u"<c=@x>[an] egg</c>", u"<c=@x>an egg</c>"},
                      {u"Warrior[f:\"Warrioress\"]", u"Warrior"},
                      {u"Warrior[f:\"Warrioress\"]", u"Warrioress", 1},
                      {u"[masculine] Warrior[f:\"Warrioress\"]", u" Warrior", 1},
                      {u"[feminine] Warrior[f:\"Warrioress\"]", u" Warrioress"},
                      {u"[teh] x", u"[teh] x"}, // unknown tags are printed (and logged)
                      {u"word[m]", u"word[m]"}, // a marker right after a word has no row
                  });
}

// The tags give the same output here as in the English table; for the same [sep], French and
// German write 12.345.
TEST(TextFixup, EnglishTagsInOtherLanguages)
{
    EXPECT_EQ(Fix(TEXT_LANGUAGE_JAPANESE, u"[the] x"), u"the x");
    EXPECT_EQ(Fix(TEXT_LANGUAGE_KOREAN, u"12[sep]345"), u"12,345");
}

// The markers after the article choose its form; without one, both are printed, as in "le(la)".
// Before a vowel "le" becomes "l'" and the space goes too. [un] with [proper] gives the definite
// article.
TEST(TextFixup, French)
{
    // [s] and [x] append, but [al] rewrites a word that ends in "al" and keeps its case: cheval
    // gives chevaux, CHEVAL gives CHEVAUX. "chev" and "seuil" do not end that way and stay
    // unchanged even in the plural.
    CheckLanguage(TEXT_LANGUAGE_FRENCH, {
                                            {u"[un][m] arc", u"un arc"},
                                            {u"[un][f] \u00E9p\u00E9e", u"une \u00E9p\u00E9e"},
                                            {u"[un] truc", u"un(e) truc"},
                                            {u"[un][pm] arcs", u"des arcs"},
                                            {u"[un][u] or", u"or"},
                                            {u"[un][proper][f] Hache", u"la Hache"},
                                            {u"[le][m] arc", u"l'arc"},
                                            {u"[le][m] bouclier", u"le bouclier"},
                                            {u"[le][f] hache", u"la hache"},
                                            {u"[le] truc", u"le(la) truc"},
                                            {u"[le][pf] haches", u"les haches"},
                                            {u"2[plur] arc[s]", u"2 arcs"},
                                            {u"1[sing] arc[s]", u"1 arc"},
                                            {u"2[plur] jeu[x]", u"2 jeux"},
                                            {u"2[plur] chev[al]", u"2 chev"},
                                            {u"2[plur] cheval[al]", u"2 chevaux"},
                                            {u"1[sing] cheval[al]", u"1 cheval"},
                                            {u"2[plur] CHEVAL[al]", u"2 CHEVAUX"},
                                            {u"2[plur] journal[al]", u"2 journaux"},
                                            {u"2[plur] seuil[al]", u"2 seuil"},
                                            {u"12[sep]345", u"12.345"},
                                            {u"[nosep]12[sep]345", u"12345"},
                                        });
}

// The tag itself names the grammatical case and the marker after it the gender and number, so
// [dem][f] gives "der" and [dem][pf] gives "den". Without a marker [der] falls back to the neuter
// "das". [ein] has no plural, so the article and its space disappear.
TEST(TextFixup, German)
{
    CheckLanguage(
        TEXT_LANGUAGE_GERMAN,
        {
            {u"[der][m] Hund", u"der Hund"},           {u"[der][f] Katze", u"die Katze"},
            {u"[der][n] Haus", u"das Haus"},           {u"[der] Ding", u"das Ding"},
            {u"[der][pm] Hunde", u"die Hunde"},        {u"[den][m] Hund", u"den Hund"},
            {u"[dem][f] Katze", u"der Katze"},         {u"[dem][pf] Katzen", u"den Katzen"},
            {u"[des][m] Hundes", u"des Hundes"},       {u"[ein][m] Hund", u"ein Hund"},
            {u"[einen][f] Katze", u"eine Katze"},      {u"[einem][f] Katze", u"einer Katze"},
            {u"[eines][n] Hauses", u"eines Hauses"},   {u"[ein][pm] Hunde", u"Hunde"},
            {u"[ein][proper][m] Rhein", u"der Rhein"}, {u"[der][u] Gold", u"Gold"},
            {u"2[plur] Hund[e]", u"2 Hunde"},          {u"1[sing] Hund[e]", u"1 Hund"},
            {u"2[plur] Frau[en]", u"2 Frauen"},        {u"2[plur] Kind[er]", u"2 Kinder"},
            {u"2[plur] Kugel[n]", u"2 Kugeln"}, // n after a word: the ending
            {u"2[plur] Auto[s]", u"2 Autos"},          {u"12[sep]345", u"12.345"},
        });
}

// The start of the next word decides the article: a vowel gives "l'", while z, i before a vowel
// and s before a consonant give "lo"; "sole" has s before a vowel and keeps "il". Of several
// number tags the last one counts, so [m][p][sing] is singular.
TEST(TextFixup, Italian)
{
    // Plural endings replace the last letter instead of being appended: spada[e] gives spade,
    // fuoco[hi] gives fuochi, and [_] only removes the letter.
    CheckLanguage(TEXT_LANGUAGE_ITALIAN,
                  {
                      {u"[il][m] cane", u"il cane"},          {u"[il][m] albero", u"l'albero"},
                      {u"[il][m] zaino", u"lo zaino"},        {u"[il][m] iena", u"lo iena"},
                      {u"[il][m] sciame", u"lo sciame"},      {u"[il][m] sole", u"il sole"},
                      {u"[il][f] spada", u"la spada"},        {u"[il][f] arma", u"l'arma"},
                      {u"[il][pm] cani", u"i cani"},          {u"[il][pm] alberi", u"gli alberi"},
                      {u"[il][pf] spade", u"le spade"},       {u"[il][m][p] cani", u"i cani"},
                      {u"[il][m][p][sing] cane", u"il cane"}, {u"prendi [il]", u"prendi "},
                      {u"[un][m] cane", u"un cane"},          {u"[un][f] arma", u"un'arma"},
                      {u"[un][m] zaino", u"uno zaino"},       {u"[un][pm] cani", u"dei cani"},
                      {u"[un][pf] spade", u"delle spade"},    {u"[un][pm] alberi", u"degli alberi"},
                      {u"[un][proper][m] Po", u"il Po"},      {u"[un][u] oro", u"oro"},
                      {u"2[plur] spada[e]", u"2 spade"},      {u"2[plur] cane[i]", u"2 cani"},
                      {u"2[plur] arma[a]", u"2 arma"},        {u"2[plur] fuoco[hi]", u"2 fuochi"},
                      {u"2[plur] uomo[_]", u"2 uom"},         {u"1[sing] spada[e]", u"1 spada"},
                  });
}

// A marker without a form of its own, such as [pn], falls back to "el", as does a missing marker.
// Endings are appended, as in flor[es].
TEST(TextFixup, Spanish)
{
    CheckLanguage(TEXT_LANGUAGE_SPANISH, {
                                             {u"[el][m] perro", u"el perro"},
                                             {u"[el][f] casa", u"la casa"},
                                             {u"[el][pm] perros", u"los perros"},
                                             {u"[el][pf] casas", u"las casas"},
                                             {u"[el][pn] cosas", u"el cosas"},
                                             {u"[el] oro", u"el oro"},
                                             {u"[el][u] oro", u"oro"},
                                             {u"[un][m] perro", u"un perro"},
                                             {u"[un][f] casa", u"una casa"},
                                             {u"[un][pm] perros", u"unos perros"},
                                             {u"[un][pf] casas", u"unas casas"},
                                             {u"[un][proper][f] Habana", u"la Habana"},
                                             {u"2[plur] perro[s]", u"2 perros"},
                                             {u"2[plur] flor[es]", u"2 flores"},
                                             {u"1[sing] flor[es]", u"1 flor"},
                                         });
}

// A tag holds two particles with no divider: the first follows a final consonant, the second an
// open syllable. Unicode orders Hangul syllables from U+AC00 in groups of 28, the first of each
// group being open: U+AC80 is 128 past the start, remainder 16, so closed; U+B098 is 1176 past it,
// remainder 0, so open.
TEST(TextFixup, KoreanParticlesFollowTheFinalSound)
{
    // Digits count by how they are read in Korean. If the sound is unknown or there is no word,
    // both particles are printed, the second in parentheses. A space before the tag is skipped in
    // the search but kept in the output.
    CheckLanguage(TEXT_LANGUAGE_KOREAN,
                  {
                      {u"\uAC80[\uC744\uB97C]", u"\uAC80\uC744"}, // final consonant
                      {u"\uB098[\uC774\uAC00]", u"\uB098\uAC00"}, // open syllable
                      {u"3[\uC740\uB294]", u"3\uC740"},           // digit 3
                      {u"2[\uC73C\uB85C\uB85C]", u"2\uB85C"},     // digit 2
                      {u"x[\uACFC\uC640]", u"x\uACFC(\uC640)"},   // not Hangul
                      {u"[\uC774\uAC00]", u"\uC774(\uAC00)"},     // no word
                      {u"\uAC80 [\uC73C\uB85C\uB85C]", u"\uAC80 \uC73C\uB85C"},
                  });
}

TEST(TextFixup, AnyTemplateTextIsSafe)
{
    // Random texts of tag, mark-up, escape and word characters in every
    // language: the fix-ups end every text and never read past it.
    const char16_t alphabet[] = u"[]\"<>\\%:_ anfmpuslbeixhgrd0128\uAC80\uB098\u00E9\1\3";
    // The fixed seed keeps the sequence of random numbers the same from run to run.
    std::mt19937 random(5);
    for (unsigned n = 0; n < 3000; ++n) {
        std::u16string text;
        const unsigned length = random() % 24;
        // The - 1 leaves out the alphabet's ending zero, which would cut the source short. The
        // characters 1 and 3 are left in on purpose: in coded strings they end and open a literal
        // run, so a text can break up the run that Fix puts around it.
        for (unsigned i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)]);
        const std::u16string out = Fix(random() % LANGUAGES, text, random() % 2);
        // Articles and endings may make a text longer than its source, so this is a loose ceiling
        // against runaway output: 16 characters for an empty text, 200 for the longest of 23.
        EXPECT_LE(out.size(), text.size() * 8 + 16);
    }
}
