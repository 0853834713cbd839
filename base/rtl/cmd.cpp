// The command-line parser.
#include "base/rtl/cmd.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

namespace {

// Arguments are split at these; option words also at "-/=:+".
const char16_t ARG_DELIMITERS[] = u" \"\t\r\n\x1A";
// A superset of ARG_DELIMITERS: the added characters cut an option word into pieces, so `-a/b` is
// one argument holding two options.
const char16_t WORD_DELIMITERS[] = u" \"\t\r\n\x1A-/=:+";
// Room in an error message for the fixed words of the format and the terminator; a longer format
// in Report must still fit.
const unsigned MESSAGE_EXTRA_CHARS = 256;

// Arguments may carry a password: every copy of their text is wiped before
// its memory goes back.
void CmdFreeText(char16_t* text)
{
    // An option that never received a string has a null stringCopy, and the parser's destructor
    // passes it here all the same.
    if (!text)
        return;
    MemWipe(text, (StrLen(text) + 1) * sizeof(char16_t));
    MEM_FREE(text);
}

// One definition together with its current value. The name still points at the caller's string, so
// that string must outlive the parser.
struct CCmdOption
{
    unsigned flags;
    const char16_t* name;
    unsigned id;
    CmdArgValue value;
    // Owned by the option, and null until a string is set; value.str then points at this block,
    // and before that at an empty literal.
    char16_t* stringCopy;
    unsigned nameLength;
    bool seen;

    unsigned Type() const { return flags & CMD_TYPE_MASK; }
    bool IsNamed() const { return (flags & CMD_KIND_MASK) == CMD_KIND_NAMED; }
};

// The object behind an HCmdParser. m_index and m_positional hold positions in m_options, so
// options must not be removed or reordered once CmdParserCreate has filled them.
class CCmdParser : public CRefObj
{
  public:
    ~CCmdParser() override
    {
        for (unsigned i = 0; i < m_options.Count(); ++i)
            CmdFreeText(m_options[i].stringCopy);
    }

    CCmdOption* Find(unsigned id)
    {
        // Small ids are looked up directly; an id beyond the table, or one marked -1 in it, falls
        // through to the scan. Both ways give the first definition when two share an id.
        if (id < m_index.Count() && m_index[id] >= 0)
            return &m_options[unsigned(m_index[id])];
        for (unsigned i = 0; i < m_options.Count(); ++i) {
            if (m_options[i].id == id)
                return &m_options[i];
        }
        return nullptr;
    }

    TArray<CCmdOption> m_options;
    TArray<int> m_index;           // id -> option
    TArray<unsigned> m_positional; // required ones first
    // How many leading entries of m_positional must be filled for a parse to succeed.
    unsigned m_required = 0;
};

// State of one CmdParserParse call, shared with the argument files it opens. An option left
// pending at the end of a file therefore takes the next argument after that file, and positional
// arguments go on counting across files.
struct CParseState
{
    CCmdParser* parser;
    CmdExtraArgProc extraArg;
    CmdErrorProc error;
    void* userData;
    CCmdOption* pending;
    unsigned positionalUsed;
};

bool IsWordDelimiter(char16_t ch)
{
    // The test for zero keeps the end of the text from counting as a delimiter.
    return ch && StrChr(WORD_DELIMITERS, ch);
}

bool IsSpace(char16_t ch)
{
    // Narrower than ARG_DELIMITERS: a quote is not a blank, so skipping blanks leaves the quote
    // that opens an argument for the tokenizer.
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Whether `name` (its first `count` characters) equals `text` there, under
// the option's case rule.
bool NameEquals(const CCmdOption& option, const char16_t* name, const char16_t* text,
                unsigned count)
{
    if (option.flags & CMD_FLAG_CASE_SENSITIVE)
        return !StrCmp(name, text, count);
    return !StrCmpI(name, text, count);
}

void Report(CParseState* state, unsigned code, const char16_t* text1, const char16_t* text2)
{
    const char16_t* format;
    switch (code) {
        case CMD_ERROR_INVALID_ARGUMENT:
            format = u"Invalid argument: %s";
            break;
        case CMD_ERROR_INVALID_FILE:
            format = u"Invalid file: %s";
            break;
        case CMD_ERROR_INVALID_VALUE:
            format = u"Argument %s invalid value: %s";
            break;
        case CMD_ERROR_TOO_FEW:
            format = u"Too few arguments";
            break;
        case CMD_ERROR_TOO_MANY:
            format = u"Too many arguments: %s";
            break;
            DEFAULT_FATAL(errorCode);
    }
    // Without a callback the caller learns of a failure only from the parse's result, and of a
    // refused value not at all, because SetValue returns nothing and parsing goes on.
    if (!state->error)
        return;
    if (!text1)
        text1 = u"";
    if (!text2)
        text2 = u"";
    // Sized from the texts themselves, so a long argument is not cut off: texts of 5 and 3
    // characters give a buffer of 264.
    unsigned chars = StrLen(text1) + StrLen(text2) + MESSAGE_EXTRA_CHARS;
    char16_t* message = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
    StrPrintf(message, chars, format, text1, text2);
    state->error(message, code, text1, text2, state->userData);
    // The message is gone once the callback returns; a callback that wants to keep it must copy
    // it.
    CmdFreeText(message);
}

// A copy of `count` characters as a string.
char16_t* Slice(const char16_t* text, unsigned count)
{
    char16_t* copy = static_cast<char16_t*>(MEM_ALLOC((count + 1) * sizeof(char16_t)));
    MemCopy(copy, text, count * sizeof(char16_t));
    copy[count] = 0;
    return copy;
}

// Sets an option from text (all its characters up to the end of the string).
void SetValue(CParseState* state, CCmdOption* option, const char16_t* text)
{
    // Set before the text is checked, so an option with a refused value still counts as seen.
    option->seen = true;
    bool ok = true;
    switch (option->Type()) {
        case CMD_TYPE_FLAG:
            // A flag without a sign takes the opposite of its default, not of its current value,
            // so giving it twice does not switch it back.
            if (!*text)
                option->value.flag = !(option->flags & CMD_FLAG_DEFAULT_ON);
            else if (*text == u'+')
                option->value.flag = 1;
            else if (*text == u'-')
                option->value.flag = 0;
            else
                ok = false;
            break;
        case CMD_TYPE_FLOAT: {
            const char16_t* end;
            option->value.f = StrToFloat(text, &end);
            ok = !*end;
            break;
        }
        case CMD_TYPE_INT: {
            const char16_t* end;
            option->value.i = StrToInt(text, &end, 0);
            // The whole text has to be used up: for `12x` the end stops at `x` and the value is
            // refused, though the converted part is already stored. The other numeric types follow
            // the same rule.
            ok = !*end;
            break;
        }
        case CMD_TYPE_UNSIGNED: {
            const char16_t* end;
            option->value.u = StrToUnsigned(text, &end, 0);
            ok = !*end;
            break;
        }
        case CMD_TYPE_STRING:
            // The last string given wins. The old block is freed first, so `text` must not point
            // into it, and a pointer obtained earlier from CmdParserGetArg ends here.
            CmdFreeText(option->stringCopy);
            option->stringCopy = StrDup(text);
            option->value.str = option->stringCopy;
            break;
            DEFAULT_FATAL(argType);
    }
    if (!ok)
        Report(state, CMD_ERROR_INVALID_VALUE, option->name ? option->name : u"", text);
}

void SetValueSlice(CParseState* state, CCmdOption* option, const char16_t* text, unsigned count)
{
    // SetValue reads up to the terminator, so a value in the middle of a word needs a terminated
    // copy. A string option duplicates it again, which lets this one go at once.
    char16_t* copy = Slice(text, count);
    SetValue(state, option, copy);
    CmdFreeText(copy);
}

// The named option whose name begins the text (the longest), or null.
CCmdOption* MatchName(CCmdParser* parser, const char16_t* text, unsigned count)
{
    CCmdOption* best = nullptr;
    for (unsigned i = 0; i < parser->m_options.Count(); ++i) {
        CCmdOption& option = parser->m_options[i];
        // An empty name would match everything, and a name longer than the piece would be compared
        // with characters beyond it.
        if (!option.IsNamed() || !option.nameLength || option.nameLength > count)
            continue;
        // With equal lengths the option defined first stays.
        if (best && option.nameLength <= best->nameLength)
            continue;
        if (NameEquals(option, option.name, text, option.nameLength))
            best = &option;
    }
    return best;
}

// Characters left after an option's name: an option whose name shares the
// first i characters of that name and continues with them, for i from the
// whole name down to 0 (the first i that matches; within it the longest).
CCmdOption* MatchContinuation(CCmdParser* parser, const CCmdOption* previous, const char16_t* left,
                              unsigned count, unsigned* consumed)
{
    // Lets joined flags share a prefix. With options `fa` and `fb`, the word `fab` matches `fa`
    // and leaves `b`: i = 2 looks for a name starting `fab`, then i = 1 finds `f` + `b` and
    // consumes 1 character. At i = 0 the rest simply begins with another option's full name.
    for (unsigned i = previous->nameLength + 1; i-- > 0;) {
        CCmdOption* best = nullptr;
        for (unsigned o = 0; o < parser->m_options.Count(); ++o) {
            CCmdOption& option = parser->m_options[o];
            // The name must go on past the shared part, so a match consumes at least one character
            // and the caller's loop moves forward.
            if (!option.IsNamed() || option.nameLength <= i || option.nameLength - i > count)
                continue;
            if (best && option.nameLength <= best->nameLength)
                continue;
            // Both comparisons follow the candidate's case rule, not that of the previous option.
            if (NameEquals(option, option.name, previous->name, i) &&
                NameEquals(option, option.name + i, left, option.nameLength - i))
                best = &option;
        }
        if (best) {
            *consumed = best->nameLength - i;
            return best;
        }
    }
    return nullptr;
}

// An option word (after its "-" or "/"). False when a piece names no option.
bool ParseOptionWord(CParseState* state, const char16_t* word)
{
    CCmdParser* parser = state->parser;
    const char16_t* p = word;
    // A lone `-` or `/` names no option.
    if (!*p) {
        Report(state, CMD_ERROR_INVALID_ARGUMENT, word, nullptr);
        return false;
    }
    while (*p) {
        const char16_t* pieceEnd = p;
        while (*pieceEnd && !IsWordDelimiter(*pieceEnd))
            ++pieceEnd;
        // In `--x` the first piece is empty, which matches no name, so the word is refused with an
        // empty text in the report.
        CCmdOption* option = MatchName(parser, p, unsigned(pieceEnd - p));
        if (!option) {
            char16_t* piece = Slice(p, unsigned(pieceEnd - p));
            Report(state, CMD_ERROR_INVALID_ARGUMENT, piece, nullptr);
            CmdFreeText(piece);
            return false;
        }
        const char16_t* q = p + option->nameLength;
        // Walks through the options joined in one piece; q stands just after the name matched
        // last.
        for (;;) {
            // Tested before the type, so flags accept a value too. Delimiters inside the value
            // lose their meaning: `out=a-b=c` sets `out` to `a-b=c`.
            if (q == pieceEnd && (*q == u'=' || *q == u':')) {
                // The rest of the argument is the value.
                SetValue(state, option, q + 1);
                return true;
            }
            if (option->Type() != CMD_TYPE_FLAG) {
                // The value may follow the name directly: with an option `n`, the piece `n5` gives
                // it `5`.
                if (q < pieceEnd) {
                    SetValueSlice(state, option, q, unsigned(pieceEnd - q));
                    q = pieceEnd;
                    break;
                }
                state->pending = option; // takes the next argument
                return true;
            }
            // Same effect as SetValue with an empty text; a sign right after the piece can then
            // override it.
            option->seen = true;
            option->value.flag = !(option->flags & CMD_FLAG_DEFAULT_ON);
            if (q == pieceEnd) {
                // The sign belongs to the flag and is consumed here: in `a-b`, `a` is switched off
                // and `b` starts the next piece.
                if (*q == u'+') {
                    option->value.flag = 1;
                    ++q;
                } else if (*q == u'-') {
                    option->value.flag = 0;
                    ++q;
                }
                break;
            }
            unsigned consumed;
            CCmdOption* next =
                MatchContinuation(parser, option, q, unsigned(pieceEnd - q), &consumed);
            if (!next) {
                char16_t* piece = Slice(q, unsigned(pieceEnd - q));
                Report(state, CMD_ERROR_INVALID_ARGUMENT, piece, nullptr);
                CmdFreeText(piece);
                return false;
            }
            option = next;
            q += consumed;
        }
        // The next piece: past one delimiter that separates pieces.
        p = q;
        // `a/b` continues at `b`. In `a--b` the first `-` has already gone to the flag, and the
        // second is the separator skipped here.
        if (*p && IsWordDelimiter(*p) && *p != u'=' && *p != u':')
            ++p;
        else if (*p == u'=' || *p == u':')
            return true; // a value after a value: nothing more to take
    }
    return true;
}

// Declared ahead because ParseText, ParseArgument and ParseFile call one another; the depth grows
// only in ParseFile.
bool ParseText(CParseState* state, const char16_t* text, unsigned depth);

bool ParseFile(CParseState* state, const char16_t* path, unsigned depth)
{
    char16_t shown[FILE_DISPLAY_NAME_CHARS];
    // The command line has depth 0 and the text of a file one more than the place that named it.
    // This limits nesting, not the number of files.
    if (depth >= CMD_FILE_DEPTH_MAX) {
        // Argument files that name each other would never end.
        Report(state, CMD_ERROR_INVALID_FILE, FileGetDisplayName(path, shown), nullptr);
        return false;
    }
    unsigned error;
    // An empty path is refused without trying to open it, and a name that gives a file id is tried
    // only when there is a default archive.
    bool openable = *path && (!FileIdFromName(path) || FileHasDefaultArchive());
    HFile file = openable ? FileOpen(path, FILE_OPEN_READ, &error) : nullptr;
    if (!file) {
        Report(state, CMD_ERROR_INVALID_FILE, FileGetDisplayName(path, shown), nullptr);
        return false;
    }
    // An argument file may hold a password: the text is widened into a
    // buffer of our own and both it and the file's bytes are wiped.
    uint32_t bytes = 0;
    uint8_t* raw = static_cast<uint8_t*>(FileReadAll(file, &bytes));
    TArray<char16_t> text;
    if (bytes >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF))) {
        // UTF-16 after its byte-order mark, either order.
        const bool swapped = raw[0] == 0xFE;
        // The slot of the byte-order mark makes room for the terminator: 6 bytes are the mark and
        // two characters, which go to slots 0 and 1, with the zero in slot 2. An odd last byte is
        // dropped.
        text.SetCount(bytes / 2);
        for (unsigned i = 1; i < bytes / 2; ++i)
            text[i - 1] = swapped ? char16_t(raw[2 * i] << 8 | raw[2 * i + 1])
                                  : char16_t(raw[2 * i] | raw[2 * i + 1] << 8);
        text[bytes / 2 - 1] = 0;
    } else {
        text.SetCount(bytes + 1);
        StrAnsiToWide(text.Ptr(), reinterpret_cast<const char*>(raw), bytes + 1);
    }
    // Has to come before FileRelease, after which the bytes are no longer ours to touch.
    if (bytes)
        MemWipe(raw, bytes);
    FileRelease(file, raw);
    // Closed before its text is parsed, so nested argument files do not keep their parents open.
    HandleClose(file);
    const bool ok = ParseText(state, text.Ptr(), depth + 1);
    MemWipe(text.Ptr(), text.Capacity() * sizeof(char16_t));
    return ok;
}

bool ParseArgument(CParseState* state, const char16_t* arg, unsigned depth)
{
    // Comes before the tests for `-`, `/` and `@`, so a waiting option can take a value such as
    // `-5` or `@home` as it stands.
    if (state->pending) {
        CCmdOption* option = state->pending;
        state->pending = nullptr;
        SetValue(state, option, arg);
        return true;
    }
    // A word that names no option falls through, so `/dir` can still fill a positional option. The
    // error has been reported by then, and options set by earlier pieces of the word keep their
    // values.
    if ((*arg == u'-' || *arg == u'/') && ParseOptionWord(state, arg + 1))
        return true;
    if (*arg == u'@')
        return ParseFile(state, arg + 1, depth);
    CCmdParser* parser = state->parser;
    // Positions are filled in the order of m_positional: with an optional option defined before a
    // required one, the first free argument goes to the required one.
    if (state->positionalUsed < parser->m_positional.Count()) {
        SetValue(state, &parser->m_options[parser->m_positional[state->positionalUsed++]], arg);
        return true;
    }
    // The callback may decline an argument by returning false, which has the same result as having
    // no callback.
    if (state->extraArg && state->extraArg(arg, state->userData))
        return true;
    Report(state, CMD_ERROR_TOO_MANY, arg, nullptr);
    return false;
}

bool ParseText(CParseState* state, const char16_t* text, unsigned depth)
{
    // Room for the longest argument from the start: the buffer never moves,
    // so no unwiped copy of an argument is left behind by a reallocation.
    TArray<char16_t> arg;
    arg.Reserve(StrLen(text) + 1);
    const char16_t* cursor = text;
    bool ok = true;
    for (;;) {
        arg.Truncate(0);
        if (!StrTokenizeToArray(&cursor, &arg, ARG_DELIMITERS))
            break;
        // The first failure stops this text and, through ParseFile's result, the texts that led to
        // it.
        if (!ParseArgument(state, arg.Ptr(), depth)) {
            ok = false;
            break;
        }
    }
    // Reached on success and failure alike. The whole capacity is wiped because a short last
    // argument leaves the tail of a longer earlier one behind it.
    MemWipe(arg.Ptr(), arg.Capacity() * sizeof(char16_t));
    return ok;
}

CCmdParser* ParserObj(HCmdParser parser)
{
    // The key must be the one CmdParserCreate registers the object under.
    CCmdParser* obj = static_cast<CCmdParser*>(HandleLookup(parser, HANDLE_KEY_CMD));
    ASSERT_MSG(obj, "parser");
    return obj;
}

} // namespace

HCmdParser CmdParserCreate(const CmdDefinition* definitions, unsigned count)
{
    ASSERT(definitions || !count);
    CCmdParser* parser = new CCmdParser;
    unsigned largestId = 0;
    for (unsigned i = 0; i < count; ++i) {
        const CmdDefinition& def = definitions[i];
        bool flagged = (def.flags & CMD_KIND_MASK) == CMD_KIND_NAMED;
        // Only named options may have a name; positional ones are recognised by their order alone.
        ASSERT_MSG(flagged || !def.name, "flagged || !def[loop].name");
        CCmdOption* option = parser->m_options.New();
        option->flags = def.flags;
        // The pointer is kept, not the text. The definitions array itself is not needed after this
        // function.
        option->name = def.name;
        option->id = def.id;
        option->stringCopy = nullptr;
        option->nameLength = def.name ? StrLen(def.name) : 0;
        option->seen = false;
        switch (option->Type()) {
            case CMD_TYPE_FLAG:
                option->value.flag = (def.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
                break;
            case CMD_TYPE_STRING:
                // A literal rather than a block in stringCopy: callers get an empty string, not
                // null, and the destructor has nothing to free.
                option->value.str = u"";
                break;
            case CMD_TYPE_FLOAT:
                option->value.f = 0;
                break;
            case CMD_TYPE_INT:
            case CMD_TYPE_UNSIGNED:
                option->value.u = 0;
                break;
                DEFAULT_FATAL(argType);
        }
        if (def.id > largestId)
            largestId = def.id;
    }
    // Required positional options first, then the optional ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < count; ++i) {
            unsigned kind = parser->m_options[i].flags & CMD_KIND_MASK;
            // The first pass takes the required options and the second the other positional ones,
            // each in order of definition.
            if (kind != CMD_KIND_NAMED && (kind == CMD_KIND_REQUIRED) == (pass == 0))
                parser->m_positional.Push(i);
        }
        if (!pass)
            parser->m_required = parser->m_positional.Count();
    }
    // Keeps the table in proportion to the number of options: ids 0, 1 and 100 give 6 slots
    // instead of 101, and Find scans for id 100.
    unsigned indexCount = largestId + 1 < 2 * count ? largestId + 1 : 2 * count;
    parser->m_index.SetCount(indexCount);
    for (unsigned i = 0; i < indexCount; ++i)
        parser->m_index[i] = -1;
    // Runs backwards so that, of several definitions with one id, the first is written last and
    // stays, as in Find's scan.
    for (unsigned i = count; i-- > 0;) {
        if (definitions[i].id < indexCount)
            parser->m_index[definitions[i].id] = int(i);
    }
    return HandleCreate<HCmdParser>(parser, "HCmdParser", HANDLE_KEY_CMD);
}

bool CmdParserParse(HCmdParser parser, CmdExtraArgProc extraArgCallback, CmdErrorProc errorCallback,
                    const char16_t* commandLine, void* userData)
{
    // Only this state starts afresh; the options keep values and seen marks from an earlier parse
    // with the same parser.
    CParseState state{ParserObj(parser), extraArgCallback, errorCallback, userData, nullptr, 0};
    const bool processLine = !commandLine;
    if (processLine) {
        // The process's line without the program and the blanks after it.
        commandLine = OsGetCommandLine();
        StrTokenize(&commandLine, nullptr, 0, ARG_DELIMITERS);
        while (IsSpace(*commandLine))
            ++commandLine;
    }
    if (!ParseText(&state, commandLine, 0))
        return false;
    // An argument the process's line could not carry ends it: the parse fails
    // rather than go on with arguments split differently or left out.
    if (processLine && OsGetCommandLineRefused()) {
        Report(&state, CMD_ERROR_INVALID_ARGUMENT, OsGetCommandLineRefused(), nullptr);
        return false;
    }
    // Required options come first in m_positional, so comparing counts is enough to know that each
    // has its argument.
    if (state.positionalUsed < state.parser->m_required) {
        Report(&state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return false;
    }
    return true;
}

CmdArgValue CmdParserGetArg(HCmdParser parser, unsigned id)
{
    // A string in the result belongs to the parser: it lasts until the option is set again or the
    // parser is destroyed.
    CCmdOption* option = ParserObj(parser)->Find(id);
    ASSERT_MSG(option, "arg");
    return option->value;
}

bool CmdParserIsSeen(HCmdParser parser, unsigned id)
{
    CCmdOption* option = ParserObj(parser)->Find(id);
    // The id must come from the definitions; asking for an unknown one is a caller's error, not an
    // unseen option.
    ASSERT_MSG(option, "arg");
    return option->seen;
}
