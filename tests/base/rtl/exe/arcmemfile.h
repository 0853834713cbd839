// An archive container over a file held in memory, for the container's
// tests: every write, flush and marker the container issues is logged in
// order, completions wait in a queue until the test pumps them, and a write
// or flush can be made to fail.
#pragma once

#include "base/rtl/exe/archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <vector>

struct CMemArcOp
{
    enum Kind
    {
        WRITE,
        FLUSH,
        MARKER
    };
    Kind kind;
    uint64_t offset;
    std::vector<uint8_t> data;
};

class CMemArchiveFile
{
  public:
    std::vector<uint8_t> m_image; // the file after every write so far
    std::vector<CMemArcOp> m_log;
    ArchiveContext* m_context = nullptr;
    // Index (among writes) of a write that fails, and of a flush that fails.
    long m_failWrite = -1;
    long m_failFlush = -1;
    unsigned m_writes = 0;
    unsigned m_flushes = 0;
    // Called at each flush the container queues (tests take snapshots).
    std::function<void()> m_onFlush;
    // Offer the container mappings of the file (copies here). A write to the
    // file over a range still mapped would show through a real mapping's
    // pages that were never written: such writes are counted.
    bool m_map = false;
    unsigned m_writesIntoMappings = 0;
    struct CMapping
    {
        uint64_t offset;
        uint32_t bytes;
    };
    std::map<uint8_t*, CMapping> m_mappings;

    static ArchiveProcs Procs(bool writable)
    {
        ArchiveProcs procs{};
        procs.readNow = ReadNow;
        procs.readStream = ReadNow;
        procs.map = Map;
        procs.unmap = Unmap;
        if (writable) {
            procs.writeNow = WriteNow;
            procs.write = Write;
            procs.flush = Flush;
            procs.marker = Marker;
        }
        return procs;
    }

    bool Open(bool writable, ArchiveProgressProc progress = nullptr)
    {
        m_context = ArchiveOpen(m_image.size(), writable, Procs(writable), this, progress);
        return m_context != nullptr;
    }

    void Close()
    {
        if (m_context)
            ArchiveClose(m_context);
        m_context = nullptr;
    }

    // Delivers queued completions (and the ones they cause) in order.
    void Pump()
    {
        while (!m_queue.empty()) {
            CDone done = m_queue.front();
            m_queue.pop_front();
            if (done.failed)
                ArchiveIoFailed(m_context);
            if (done.code != NO_CODE)
                ArchiveCommitStep(m_context, done.code);
        }
    }

    bool Idle() const { return m_queue.empty(); }

    // The file as it was after the first `writes` writes of the log.
    std::vector<uint8_t> ImageAfter(size_t writes) const
    {
        std::vector<uint8_t> image;
        size_t done = 0;
        for (const CMemArcOp& op : m_log) {
            if (op.kind != CMemArcOp::WRITE)
                continue;
            if (done++ == writes)
                break;
            Apply(&image, op.offset, op.data.data(), op.data.size());
        }
        return image;
    }

    size_t WriteCount() const
    {
        size_t n = 0;
        for (const CMemArcOp& op : m_log)
            n += op.kind == CMemArcOp::WRITE;
        return n;
    }

    // The stored bytes of a stream.
    std::vector<uint8_t> ReadStored(uint32_t fileId, unsigned stream)
    {
        uint32_t id, size, extra;
        if (!ArchiveFindStream(m_context, fileId, stream, &id, &size, &extra))
            return {};
        std::vector<uint8_t> data(size);
        if (size)
            ArchiveReadStream(m_context, id, data.data());
        return data;
    }

    static void Apply(std::vector<uint8_t>* image, uint64_t offset, const void* data, size_t bytes)
    {
        if (image->size() < offset + bytes)
            image->resize(offset + bytes);
        std::memcpy(image->data() + offset, data, bytes);
    }

  private:
    static constexpr unsigned NO_CODE = ~0u;
    struct CDone
    {
        unsigned code;
        bool failed;
    };
    std::deque<CDone> m_queue;

    static CMemArchiveFile* Self(void* user) { return static_cast<CMemArchiveFile*>(user); }

    static void ReadNow(void* user, uint64_t offset, void* buffer, uint32_t bytes)
    {
        const std::vector<uint8_t>& image = Self(user)->m_image;
        std::memset(buffer, 0, bytes);
        if (offset < image.size())
            std::memcpy(buffer, image.data() + offset,
                        std::min<uint64_t>(bytes, image.size() - offset));
    }

    static void* Map(void* user, uint64_t offset, uint32_t bytes)
    {
        CMemArchiveFile* self = Self(user);
        if (!self->m_map)
            return nullptr;
        uint8_t* copy = new uint8_t[bytes];
        ReadNow(user, offset, copy, bytes);
        self->m_mappings[copy] = CMapping{offset, bytes};
        return copy;
    }

    static void Unmap(void* user, void* address, uint32_t bytes)
    {
        CMemArchiveFile* self = Self(user);
        auto found = self->m_mappings.find(static_cast<uint8_t*>(address));
        if (found == self->m_mappings.end() || found->second.bytes != bytes)
            std::abort(); // not a mapping of this file
        delete[] found->first;
        self->m_mappings.erase(found);
    }

    void CheckWrite(uint64_t offset, uint32_t bytes)
    {
        for (const auto& [address, mapping] : m_mappings) {
            if (offset < mapping.offset + mapping.bytes && mapping.offset < offset + bytes)
                ++m_writesIntoMappings;
        }
    }

    static void WriteNow(void* user, uint64_t offset, const void* buffer, uint32_t bytes)
    {
        CMemArchiveFile* self = Self(user);
        self->CheckWrite(offset, bytes);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        self->m_log.push_back({CMemArcOp::WRITE, offset, std::vector<uint8_t>(p, p + bytes)});
        ++self->m_writes;
        Apply(&self->m_image, offset, buffer, bytes);
    }

    static void Write(void* user, uint64_t offset, const void* buffer, uint32_t bytes)
    {
        CMemArchiveFile* self = Self(user);
        if (long(self->m_writes++) == self->m_failWrite) {
            self->m_queue.push_back({NO_CODE, true});
            return;
        }
        self->CheckWrite(offset, bytes);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        self->m_log.push_back({CMemArcOp::WRITE, offset, std::vector<uint8_t>(p, p + bytes)});
        Apply(&self->m_image, offset, buffer, bytes);
    }

    static void Flush(void* user)
    {
        CMemArchiveFile* self = Self(user);
        self->m_log.push_back({CMemArcOp::FLUSH, 0, {}});
        if (self->m_onFlush)
            self->m_onFlush();
        bool failed = long(self->m_flushes++) == self->m_failFlush;
        self->m_queue.push_back({ARCHIVE_STEP_FLUSHED, failed});
    }

    static void Marker(void* user)
    {
        CMemArchiveFile* self = Self(user);
        self->m_log.push_back({CMemArcOp::MARKER, 0, {}});
        self->m_queue.push_back({ARCHIVE_STEP_MARKER, false});
    }
};
