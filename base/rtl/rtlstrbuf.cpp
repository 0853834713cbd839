// The string operations that write into growable character arrays.
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

namespace {

// Far below the largest allocation, so that the array's own rounding of
// its capacity never reaches it.
const uint64_t STR_BUF_MAX_BYTES = uint64_t(1) << 30;

int Vsnprintf(char16_t* buf, unsigned count, const char16_t* format, va_list args)
{
    return StrVsnprintf(buf, count, format, args);
}
int Vsnprintf(char* buf, unsigned count, const char* format, va_list args)
{
    return StrVsnprintfA(buf, count, format, args);
}
unsigned FormatLength(const char16_t* format, va_list args)
{
    return StrFormatV(nullptr, 0, format, args);
}
unsigned FormatLength(const char* format, va_list args)
{
    return StrFormatVA(nullptr, 0, format, args);
}

// Appends printed text, keeping the array's terminator at its end. The room
// after the text starts at 128 characters and doubles until the text fits;
// once a try has failed, the printer's full length says how far to double.
// Text that would make the array larger than STR_BUF_MAX_BYTES is not
// printed: the result is -1 and the string is left as it was.
template <class T>
int BufPrintV(TArray<T>* dest, const T* format, va_list args)
{
    ASSERT(dest);
    ASSERT(format);
    unsigned count = dest->Count();
    if (count && !dest->Ptr()[count - 1])
        --count;
    dest->Truncate(count);

    const uint64_t maxChars = STR_BUF_MAX_BYTES / sizeof(T);
    unsigned room = 128;
    int printed;
    for (;;) {
        dest->Reserve(count + room);
        va_list copy;
        va_copy(copy, args);
        printed = Vsnprintf(dest->Ptr() + count, room, format, copy);
        va_end(copy);
        ASSERT_MSG(printed <= (int)room, "result <= (int)count");
        if (printed >= 0 && unsigned(printed) < room)
            break;
        va_copy(copy, args);
        unsigned length = FormatLength(format, copy);
        va_end(copy);
        if (uint64_t(count) + length + 1 > maxChars) {
            dest->SetCount(count + 1);
            dest->Ptr()[count] = 0;
            return -1;
        }
        while (room <= length)
            room = uint64_t(room) * 2 <= maxChars - count ? room * 2 : unsigned(maxChars - count);
    }
    dest->SetCount(count + unsigned(printed) + 1);
    ASSERT_MSG(!dest->Top(), "!*dest->Top()");
    return printed;
}

} // namespace

int StrBufPrintfV(TArray<char16_t>* dest, const char16_t* format, va_list args)
{
    return BufPrintV(dest, format, args);
}

int StrBufPrintfVA(TArray<char>* dest, const char* format, va_list args)
{
    return BufPrintV(dest, format, args);
}

int StrBufPrintf(TArray<char16_t>* dest, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int printed = BufPrintV(dest, format, args);
    va_end(args);
    return printed;
}

int StrBufPrintfA(TArray<char>* dest, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int printed = BufPrintV(dest, format, args);
    va_end(args);
    return printed;
}

bool StrTokenizeToArray(const char16_t** cursor, TArray<char16_t>* destArray,
                        const char16_t* delimiters)
{
    ASSERT(cursor && *cursor && destArray);
    ASSERT_MSG(!destArray->Count(), "!destArray->Count()");
    // The token lies within the text the cursor passes over.
    const char16_t* probe = *cursor;
    StrTokenize(&probe, nullptr, 0, delimiters);
    unsigned chars = unsigned(probe - *cursor) + 1;
    destArray->SetCount(chars);
    bool found = StrTokenize(cursor, destArray->Ptr(), chars, delimiters);
    destArray->Truncate(StrLen(destArray->Ptr()) + 1);
    return found;
}
