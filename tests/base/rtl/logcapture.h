// Keeps the log messages sent while it lives, for tests that check them.
#pragma once

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <mutex>
#include <string>
#include <vector>

// The messages and their mutex are static because the sink is a plain function with no object to
// reach. Captures alive at the same time therefore share one list, and creating or clearing one
// empties it for the others.
class CLogCapture
{
  public:
    CLogCapture()
    {
        Clear();
        LogRepeatClear();
        LogAddSink(Sink);
    }
    ~CLogCapture() { LogRemoveSink(Sink); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // Messages as UTF-8, in the order they were logged.
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return s_messages();
    }
    bool Contains(const std::string& text) const
    {
        // Messages returns a copy taken under the lock, so the search holds no mutex while it
        // runs.
        for (const std::string& m : Messages()) {
            if (m.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& m : Messages())
            n += m.find(text) != std::string::npos;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Lock());
        s_messages().clear();
    }

  private:
    static std::vector<std::string>& s_messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Sink(int, const char16_t* text)
    {
        // A UTF-16 unit needs at most three bytes in UTF-8, so four per unit leave room for the
        // terminator while the text stays within LOG_MSG_CHARS.
        char utf8[4 * LOG_MSG_CHARS];
        StrToUtf8(utf8, text, sizeof(utf8));
        std::lock_guard<std::mutex> lock(Lock());
        s_messages().push_back(utf8);
    }
};
