// The string operations that write into growable character arrays.
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

namespace {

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
template <class T>
int BufPrintV(TArray<T>* dest, const T* format, va_list args)
{
    ASSERT(dest);
    ASSERT(format);
    unsigned count = dest->Count();
    if (count && !dest->Ptr()[count - 1])
        --count;
    dest->Truncate(count);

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
        while (room <= length)
            room *= 2;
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
