// The resolver slot: the system's resolver (getaddrinfo), IPv4 only.
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/rtl/rtlcore.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Stores distinct IPv4 addresses in resolver order, left in network byte order, and returns how
// many it wrote. A return of 0 covers a failed lookup as well as a maxAddrs of 0.
unsigned W9xHostResolve(const char* name, uint32_t* addrs, unsigned maxAddrs)
{
    ASSERT(name);
    ASSERT(addrs || !maxAddrs);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0)
        return 0;
    unsigned count = 0;
    for (addrinfo* entry = result; entry && count < maxAddrs; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        uint32_t ip = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        // The scan covers just the slots filled so far: for answers A, B, A the third finds A at
        // index 0, and count stays at 2.
        bool seen = false;
        for (unsigned i = 0; i < count && !seen; ++i)
            seen = addrs[i] == ip;
        if (!seen)
            addrs[count++] = ip;
    }
    freeaddrinfo(result);
    return count;
}
