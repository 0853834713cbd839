// Helpers for tests that crash a forked child: running it, reading the files
// it leaves, and a reader of the minidump layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child; returns the child's wait status. The child
// ends with exit code 0 when the body returns.
inline int RunChild(const std::function<void()>& body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The streams of a minidump, read field by field.
struct CMiniDump
{
    struct Stream
    {
        uint32_t type, size, rva;
    };
    std::string bytes;
    std::vector<Stream> streams;
    bool valid = false;

    explicit CMiniDump(std::string data) : bytes(std::move(data))
    {
        if (bytes.size() < 32 || U32(0) != 0x504d444du || (U32(4) & 0xffff) != 0xa793u)
            return;
        uint32_t count = U32(8), dir = U32(12);
        if (dir + 12ull * count > bytes.size())
            return;
        for (uint32_t i = 0; i < count; ++i) {
            Stream s = {U32(dir + 12 * i), U32(dir + 12 * i + 4), U32(dir + 12 * i + 8)};
            if (uint64_t(s.rva) + s.size > bytes.size())
                return;
            streams.push_back(s);
        }
        valid = true;
    }
    uint32_t U32(uint64_t at) const
    {
        uint32_t v = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    uint64_t U64(uint64_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
    const Stream* Find(uint32_t type) const
    {
        for (const Stream& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
    // A string record as narrow text (ASCII names).
    std::string String(uint32_t rva) const
    {
        std::string text;
        uint32_t length = U32(rva);
        for (uint32_t i = 0; i + 1 < length && rva + 4 + i + 1 < bytes.size(); i += 2)
            text += char(bytes[rva + 4 + i]);
        return text;
    }
    // Whether some memory range of the memory list holds the address.
    bool HoldsMemory(uint64_t address) const
    {
        const Stream* list = Find(5);
        if (!list)
            return false;
        uint32_t count = U32(list->rva);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t start = U64(list->rva + 4 + 16 * i);
            uint32_t size = U32(list->rva + 4 + 16 * i + 8);
            if (address >= start && address < start + size)
                return true;
        }
        return false;
    }
};
