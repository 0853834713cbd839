// File I/O slots of the platform table for tests of the file manager: they
// pass every request on to the real slots and keep a log of the writes, size
// requests and completions in the order they happen. One queued write and
// one size request (flush) can be made to fail: the write is not performed
// (a marker takes its place in the file's queue) and its completion reports
// an error; the flush is performed and reported with an error.
#pragma once

#include "base/os/win32/exe/exeio.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

struct CIoEvent
{
    enum Kind
    {
        WRITE,
        SET_SIZE,
        DONE
    };
    Kind kind;
    unsigned operation; // DONE: the completed operation
    uint64_t offset;    // WRITE: where; SET_SIZE: the size
    std::vector<uint8_t> data;
};

class CIoRecorder
{
  public:
    CIoRecorder(long failWrite, long failFlush)
    {
        State& s = Get();
        std::lock_guard<std::mutex> lock(s.lock);
        s.events.clear();
        s.failWrite = failWrite;
        s.failFlush = failFlush;
        s.queuedWrites = s.flushes = 0;
        s.real = ExeApiGet();
        ExeApi api = s.real;
        api.fileOpen = Open;
        api.fileWrite = Write;
        api.fileSetSize = SetSize;
        m_override = std::make_unique<CExeApiOverride>(api);
    }

    std::vector<CIoEvent> Events() const
    {
        std::lock_guard<std::mutex> lock(Get().lock);
        return Get().events;
    }
    // The writes, in the order they were issued.
    std::vector<CIoEvent> Writes() const
    {
        std::vector<CIoEvent> writes;
        for (CIoEvent& e : Events()) {
            if (e.kind == CIoEvent::WRITE)
                writes.push_back(e);
        }
        return writes;
    }
    long QueuedWrites() const { return Get().queuedWrites; }
    // Whether the write or flush chosen to fail was issued.
    bool Fired() const
    {
        State& s = Get();
        std::lock_guard<std::mutex> lock(s.lock);
        return (s.failWrite >= 0 && s.queuedWrites > s.failWrite) ||
               (s.failFlush >= 0 && s.flushes > s.failFlush);
    }
    long Flushes() const { return Get().flushes; }

  private:
    struct CFailedWrite
    {
        void* param;
        uint64_t offset;
        void* buffer;
        unsigned bytes;
    };
    struct State
    {
        std::mutex lock;
        ExeApi real;
        std::map<ExeFile*, ExeFileNotifyProc> procs;
        std::vector<CIoEvent> events;
        std::set<void*> failedWrites;
        std::set<void*> failedFlushes;
        long failWrite = -1, failFlush = -1;
        long queuedWrites = 0, flushes = 0;
    };
    // Never destroyed: worker threads may still deliver completions of files
    // opened through these slots while the process ends.
    static State& Get()
    {
        static State* s_state = new State;
        return *s_state;
    }

    static void Notify(ExeFile* file, unsigned operation, ExeIoCompletion* completion,
                       void** userData)
    {
        State& s = Get();
        ExeFileNotifyProc proc;
        CFailedWrite* failed = nullptr;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            proc = s.procs.at(file);
            if (operation == EXE_IO_OP_MARKER && s.failedWrites.erase(completion->param))
                failed = static_cast<CFailedWrite*>(completion->param);
            if (operation == EXE_IO_OP_SET_SIZE && s.failedFlushes.erase(completion->param))
                completion->result = EXE_IO_PATH_NOT_FOUND;
            s.events.push_back(
                {CIoEvent::DONE, failed ? EXE_IO_OP_WRITE : operation, completion->offset, {}});
        }
        if (failed) {
            ExeIoCompletion fake{failed->param,  completion->key, EXE_IO_PATH_NOT_FOUND,
                                 failed->offset, failed->buffer,  failed->bytes};
            delete failed;
            proc(file, EXE_IO_OP_WRITE, &fake, userData);
            return;
        }
        proc(file, operation, completion, userData);
    }

    static ExeFile* Open(const char16_t* path, ExeFileNotifyProc proc, unsigned* error,
                         unsigned flags, void* user, uint64_t* size, uint64_t* time)
    {
        State& s = Get();
        ExeFile* file = s.real.fileOpen(path, Notify, error, flags, user, size, time);
        if (file) {
            std::lock_guard<std::mutex> lock(s.lock);
            s.procs[file] = proc;
        }
        return file;
    }

    static unsigned Write(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                          unsigned flags, void* param)
    {
        State& s = Get();
        {
            std::lock_guard<std::mutex> lock(s.lock);
            if (!(flags & EXE_FILE_IO_NOW) && s.queuedWrites++ == s.failWrite) {
                CFailedWrite* failed =
                    new CFailedWrite{param, offset, const_cast<void*>(buffer), bytes};
                s.failedWrites.insert(failed);
                return s.real.fileFlush(file, 1, failed);
            }
            const uint8_t* p = static_cast<const uint8_t*>(buffer);
            s.events.push_back(
                {CIoEvent::WRITE, EXE_IO_OP_WRITE, offset, std::vector<uint8_t>(p, p + bytes)});
        }
        return s.real.fileWrite(file, buffer, offset, bytes, flags, param);
    }

    static unsigned SetSize(ExeFile* file, unsigned notify, uint64_t size, void* param)
    {
        State& s = Get();
        {
            std::lock_guard<std::mutex> lock(s.lock);
            if (s.flushes++ == s.failFlush)
                s.failedFlushes.insert(param);
            s.events.push_back({CIoEvent::SET_SIZE, EXE_IO_OP_SET_SIZE, size, {}});
        }
        return s.real.fileSetSize(file, notify, size, param);
    }

    std::unique_ptr<CExeApiOverride> m_override;
};
