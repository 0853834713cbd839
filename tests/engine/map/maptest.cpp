/*
 * Gives each test a default archive of its own and records the log while the test runs. The
 * captured lines live at file scope because the sink is a plain function with no fixture to reach,
 * and a lock guards every access to them. SetUp empties them before adding the sink, and TearDown
 * removes the sink before closing the archive, so a derived fixture that overrides either must
 * still call it.
 */
#include "tests/engine/map/maptest.h"

#include "engine/model/model.h"

namespace {

std::mutex s_logLock;
std::vector<std::u16string> s_logLines;

void LogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_logLock);
    s_logLines.push_back(text);
}

} // namespace

void MapTest::SetUp()
{
    unsigned error = 0;
    m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    {
        std::lock_guard<std::mutex> hold(s_logLock);
        s_logLines.clear();
    }
    LogRepeatClear();
    LogAddSink(LogSink);
    ModelSetTextureDetail(0);
}

void MapTest::TearDown()
{
    LogRemoveSink(LogSink);
    if (m_archive)
        HandleClose(m_archive);
}

void MapTest::Put(uint32_t fileId, unsigned stream, const MapBytes& bytes)
{
    unsigned error;
    HFile file = FileOpenStream(m_archive, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

MapBytes MapTest::Get(uint32_t fileId, unsigned stream)
{
    unsigned error;
    HFile file = FileOpenStream(m_archive, fileId, stream, FILE_OPEN_READ, &error);
    // A stream that cannot be opened gives empty bytes, not a test failure.
    if (!file)
        return {};
    uint32_t bytes;
    const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
    // The bytes are copied before FileRelease gives the buffer back.
    MapBytes out(data, data + bytes);
    FileRelease(file, data);
    HandleClose(file);
    return out;
}

std::u16string MapTest::Name(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

unsigned MapTest::LogCount(const std::u16string& part)
{
    std::lock_guard<std::mutex> hold(s_logLock);
    unsigned n = 0;
    // A line counts once, however often the text occurs in it.
    for (const std::u16string& line : s_logLines)
        n += line.find(part) != std::u16string::npos;
    return n;
}

std::vector<std::u16string> MapTest::LogLines()
{
    std::lock_guard<std::mutex> hold(s_logLock);
    return s_logLines;
}
