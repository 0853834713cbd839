// fuzzseed: writes the seed corpora of the fuzz targets with the project's
// own writers, the same bytes on every run.
//
//   fuzzseed <folder>     writes <folder>/<target>/<name> for every target
//
// Image files come from the image writers, streams from the compressor,
// archives from the archive tool's library, chunk files from the chunk
// writer, bit streams from the bit writer, profiles from the profile saver,
// MP3 files from the test frame writer, event records in the record file
// layout of the event queue, message streams from a server's connection,
// coded strings from the text encoders with string files from the string
// file writer, font ranges from the built-in font's glyphs, map files from
// the map tool's library, stored models from the model tool's writer,
// dependency tables from the test realm's content builder, file-server
// streams from the test realm's file server, summary records from the
// record writer;
// command lines and argument files are text, and shader programs token
// streams.
#include "base/compress/cmpapi.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/bitstream.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlcore.h"
#include "engine/event/evtint.h"
#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgfile.h"
#include "engine/map/mapdata.h"
#include "engine/text/text.h"
#include "game/char/summaryrecord.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"
#include "tests/engine/gr/img/imgfile_testutil.h"
#include "tests/engine/sound/mp3/mp3framewriter.h"
#include "tools/arctool/arclib.h"
#include "tools/cinscript/cinscript.h"
#include "game/account/accountcode.h"
#include "tools/content/contentcomposite.h"
#include "tools/content/contentidlist.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapshore.h"
#include "tools/mapfile/mapterrain.h"
#include "engine/gr/grmatwrite.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"
#include "tools/realm/realmscript.h"
#include "tools/strfile/strfilelib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Set by main before the first seed is written; Put builds its paths from it.
std::string s_root;
// Set by any step that goes wrong. Most steps carry on after a failure, so one run reports as many
// problems as it can, and main turns the flag into exit code 1.
bool s_failed;

// Writes one seed to <root>/<target>/<name>, replacing a file of that name. The seed builders
// below hand their results to it.
void Put(const char* target, const std::string& name, const Bytes& data)
{
    const std::string dir = s_root + "/" + target;
    // The result is not looked at: the folder exists from the second seed of a target on, and a
    // real failure shows up when fopen fails below.
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // An empty seed is valid and leaves an empty file; the size test skips fwrite for it.
    if (!f || (data.size() && fwrite(data.data(), 1, data.size(), f) != data.size())) {
        fprintf(stderr, "fuzzseed: cannot write %s\n", path.c_str());
        s_failed = true;
    }
    if (f)
        fclose(f);
}

// Returns the bytes of a file on disk. A file that cannot be opened gives the same empty result as
// an empty file.
Bytes ReadWhole(const std::string& path)
{
    Bytes data;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        fclose(f);
    }
    return data;
}

// Stores each unit low byte first, whatever the host's order. It adds no byte order mark and no
// ending zero; callers put these in where a seed needs them.
Bytes Utf16(const std::u16string& text)
{
    Bytes out;
    for (char16_t ch : text) {
        out.push_back(uint8_t(ch));
        out.push_back(uint8_t(ch >> 8));
    }
    return out;
}

// Appends a number low byte first: 0x1234 becomes 34 12 00 00.
void Le32(Bytes* out, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// A folder for files the writers need on disk.
struct CScratch
{
    CScratch()
    {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* tmp = getenv("TMPDIR");
        m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tl-fuzzseed-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. An empty path afterwards means failure, which main checks before any work.
        if (!mkdtemp(m_path.data()))
            m_path.clear();
    }
    // Removes the folder with all it holds. FTW_DEPTH visits the contents before their folder, as
    // remove fails on a folder that is not empty, and FTW_PHYS keeps the walk from following
    // symbolic links.
    ~CScratch()
    {
        if (!m_path.empty())
            nftw(
                m_path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); },
                16, FTW_DEPTH | FTW_PHYS);
    }
    std::string m_path;
};

//---------------------------------------------------------------------------
// Images.

uint32_t Runs(uint32_t level, uint32_t x, uint32_t y)
{
    // Rounds x down to a multiple of 6 and halves y, so six neighbouring pixels and two
    // neighbouring rows are equal: x = 13 reads the picture at 12. The run-length writers need
    // such runs to have something to code.
    return imgtest::Picture(level, x / 6 * 6, y / 2);
}

Bytes SaveImage(const char16_t* ext, uint32_t format, ImgDims dims, uint32_t levels,
                uint32_t (*fill)(uint32_t, uint32_t, uint32_t))
{
    // Filled in by MakeImage and handed on to the writer beside the levels.
    uint32_t* palette = nullptr;
    ImgLevels img = imgtest::MakeImage(format, dims, levels, fill, &palette);
    TArray<uint8_t> out;
    // A refusal is reported and marks the run as failed, but the function still frees the levels
    // and returns whatever the writer left in the buffer.
    if (!ImgFileSave(&out, ext, img, palette, format, dims, levels)) {
        fprintf(stderr, "fuzzseed: image writer refused a seed\n");
        s_failed = true;
    }
    MEM_FREE(img);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// The writer's uncompressed PSD file with its channel rows run-length
// coded (PackBits: a count byte n, then n + 1 literal bytes for n < 128 or
// one byte repeated 257 - n times for n > 128), behind the table of each
// row's coded size.
Bytes PsdRunLength(const Bytes& raw)
{
    // PSD numbers are stored high byte first: the channel count at byte 12, the height at 14 and
    // the width at 18.
    const uint32_t channels = uint32_t(raw[12]) << 8 | raw[13];
    const uint32_t height = uint32_t(raw[14]) << 24 | raw[15] << 16 | raw[16] << 8 | raw[17];
    const uint32_t width = uint32_t(raw[18]) << 24 | raw[19] << 16 | raw[20] << 8 | raw[21];
    // The samples take one byte per channel and pixel and end the file, so their start is found by
    // counting back from the end. Four channels of 30 by 4 pixels are the last 480 bytes.
    const size_t pixels = raw.size() - size_t(channels) * width * height; // after compression
    Bytes out(raw.begin(), raw.begin() + pixels);
    // The compression word stands right before the samples, high byte first. Setting its low byte
    // turns 0, raw, into 1, run-length coded.
    out[pixels - 1] = 1;
    Bytes sizes, rows;
    // The channels lie one after the other as whole planes, so the rows are counted through all of
    // them: 4 channels of 4 rows give 16 rows.
    for (uint32_t r = 0; r < channels * height; ++r) {
        const uint8_t* row = &raw[pixels + size_t(r) * width];
        const size_t before = rows.size();
        for (uint32_t x = 0; x < width;) {
            uint32_t run = 1;
            // Runs stop at 128 equal bytes, whose count byte is 257 - 128 = 129. A longer run
            // would reach 128, a count byte that PackBits does not use for data.
            while (x + run < width && run < 128 && row[x + run] == row[x])
                ++run;
            // A run of two costs two bytes and gains nothing, so it is left to the literals. A run
            // of six is written as 251 and the byte.
            if (run >= 3) {
                rows.push_back(uint8_t(257 - run));
                rows.push_back(row[x]);
                x += run;
                continue;
            }
            // The byte at x starts no run of three, so it is literal in any case. The loop adds
            // bytes until the next three are equal, the row ends or 128 are taken. For 1 2 5 5 5
            // it stops at two bytes and writes 1, 1, 2; the next turn writes 254, 5.
            uint32_t literal = 1;
            while (x + literal < width && literal < 128 &&
                   !(x + literal + 2 < width && row[x + literal] == row[x + literal + 1] &&
                     row[x + literal] == row[x + literal + 2]))
                ++literal;
            rows.push_back(uint8_t(literal - 1));
            rows.insert(rows.end(), row + x, row + x + literal);
            x += literal;
        }
        // Rows are coded one by one and runs do not cross a row's end, so each row has a size of
        // its own.
        const size_t coded = rows.size() - before;
        // The size table stands before all the rows in the file, so sizes and rows are gathered
        // apart and joined at the end.
        sizes.push_back(uint8_t(coded >> 8));
        sizes.push_back(uint8_t(coded));
    }
    out.insert(out.end(), sizes.begin(), sizes.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The writer's bottom-up BMP file stored top-down: the rows reversed and
// the height negative.
Bytes BmpTopDown(Bytes bmp)
{
    // BMP header fields, low byte first: the start of the pixels at byte 10, the width at 18, the
    // height at 22 and the bits per pixel at 28.
    const uint32_t offset = ImgLoadLe32(&bmp[10]);
    const int32_t width = int32_t(ImgLoadLe32(&bmp[18]));
    const int32_t height = int32_t(ImgLoadLe32(&bmp[22]));
    const uint32_t bits = bmp[28] | bmp[29] << 8;
    // BMP rows are padded to a multiple of four bytes: 6 pixels of 24 bits take 18 bytes and are
    // stored in 20.
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    // Half the height is enough, since each turn exchanges two rows. With 5 rows, 0 and 4 change
    // places, then 1 and 3, and row 2 stays.
    for (int32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(bmp.begin() + offset + y * stride, bmp.begin() + offset + (y + 1) * stride,
                         bmp.begin() + offset + (height - 1 - y) * stride);
    // A negative height is the BMP sign for rows stored from the top down. The file came in by
    // value, so the caller's copy keeps its order.
    ImgStoreLe32(&bmp[22], uint32_t(-height));
    return bmp;
}

// The loader reads a reworked file as the picture of the file it came from.
Bytes SamePicture(const Bytes& original, const Bytes& reworked)
{
    // Loads a file and returns the pixels of its first level, or nothing when the loader refuses
    // it. Format and size come back through the pointers.
    auto load = [](const Bytes& file, uint32_t* format, ImgDims* dims) {
        ImgLevels image = nullptr;
        uint32_t levels = 0;
        if (!ImgFileLoadFromMemory(uint32_t(file.size()), file.data(), &image, nullptr, format,
                                   dims, &levels))
            return Bytes();
        // The byte count comes from the bits per pixel of the loaded format. The pixels are copied
        // so that the loader's image can be freed.
        const Bytes pixels(static_cast<const uint8_t*>(image[0]),
                           static_cast<const uint8_t*>(image[0]) +
                               size_t(dims->x) * dims->y * ImgFmtGetBitCount(*format) / 8);
        MEM_FREE(image);
        return pixels;
    };
    uint32_t formatA = 0, formatB = 0;
    ImgDims dimsA{}, dimsB{};
    const Bytes a = load(original, &formatA, &dimsA);
    // The test for an empty result comes first, because two files that both fail to load would
    // otherwise compare equal. The load of the reworked file also has to run before formatB and
    // dimsB are compared, which the left-to-right order ensures.
    if (a.empty() || a != load(reworked, &formatB, &dimsB) || formatA != formatB ||
        dimsA.x != dimsB.x || dimsA.y != dimsB.y) {
        fprintf(stderr, "fuzzseed: a reworked image reads differently\n");
        s_failed = true;
    }
    // The reworked file is returned after a mismatch too, so the seed is still written while the
    // run is marked as failed.
    return reworked;
}

void Images()
{
    using imgtest::Picture;
    // Six levels are the full chain of a 32 by 32 picture: 32, 16, 8, 4, 2 and 1.
    Put("img", "dxt1.ttex", SaveImage(u"ttex", GR_FORMAT_DXT1, {32, 32}, 6, Picture));
    Put("img", "dxt5.ttex", SaveImage(u"ttex", GR_FORMAT_DXT5, {24, 16}, 1, Picture));
    Put("img", "dxt3.tttx", SaveImage(u"tttx", GR_FORMAT_DXT3, {16, 16}, 5, Picture));
    Put("img", "dxt5.dds", SaveImage(u"dds", GR_FORMAT_DXT5, {16, 16}, 5, Picture));
    Put("img", "argb.dds", SaveImage(u"dds", GR_FORMAT_ARGB8888, {8, 4}, 1, Picture));
    // A cube map: the face repeated six times behind the header, the cube
    // bits set.
    Bytes cube = SaveImage(u"dds", GR_FORMAT_DXT1, {8, 8}, 4, Picture);
    // The DDS header with its four-character mark takes 128 bytes; what follows is one face with
    // all its levels. The copy is needed because inserting into cube can move its storage while
    // the source is being read.
    const Bytes face(cube.begin() + 128, cube.end());
    // Counting starts at 1 because the file already holds the first face.
    for (unsigned k = 1; k < 6; ++k)
        cube.insert(cube.end(), face.begin(), face.end());
    // Byte 112 is the header word with the cube bits: 0x200 marks a cube map and 0xFC00 is the six
    // face bits together.
    ImgStoreLe32(&cube[112], 0x200 | 0xFC00);
    Put("img", "cube.dds", cube);
    Put("img", "xrgb.bmp", SaveImage(u"bmp", GR_FORMAT_XRGB8888, {7, 5}, 1, Picture));
    Put("img", "rgb565.bmp", SaveImage(u"bmp", GR_FORMAT_RGB565, {6, 3}, 1, Picture));
    Put("img", "p8.rle", SaveImage(u"rle", GR_FORMAT_P8, {30, 6}, 1, Runs));
    Put("img", "p8.dcx", SaveImage(u"dcx", GR_FORMAT_P8, {8, 4}, 4, Runs));
    Put("img", "rgb.pcx", SaveImage(u"pcx", GR_FORMAT_RGB888, {12, 5}, 1, Runs));
    Put("img", "l8.pcx", SaveImage(u"pcx", GR_FORMAT_L8, {9, 3}, 1, Runs));
    Put("img", "argb.psd", SaveImage(u"psd", GR_FORMAT_ARGB8888, {6, 4}, 1, Picture));
    Put("img", "p8.psd", SaveImage(u"psd", GR_FORMAT_P8, {5, 3}, 1, Picture));
    Put("img", "argb.tga", SaveImage(u"tga", GR_FORMAT_ARGB8888, {30, 6}, 1, Runs));
    Put("img", "p8.tga", SaveImage(u"tga", GR_FORMAT_P8, {9, 5}, 1, Picture));
    Put("img", "l8.tga", SaveImage(u"tga", GR_FORMAT_L8, {7, 4}, 1, Runs));
    Put("img", "argb1555.tga", SaveImage(u"tga", GR_FORMAT_ARGB1555, {12, 4}, 1, Runs));
    Put("img", "rgb.tga", SaveImage(u"tga", GR_FORMAT_RGB888, {5, 3}, 1, Picture));
    // This size and fill give rows of 30 pixels in runs of six, which PsdRunLength can shorten.
    // SamePicture then checks the hand-made coding against the loader.
    const Bytes psd = SaveImage(u"psd", GR_FORMAT_ARGB8888, {30, 4}, 1, Runs);
    Put("img", "rle.psd", SamePicture(psd, PsdRunLength(psd)));
    Put("img", "rgb.bmp", SaveImage(u"bmp", GR_FORMAT_RGB888, {5, 3}, 1, Picture));
    Put("img", "p8.bmp", SaveImage(u"bmp", GR_FORMAT_P8, {6, 4}, 1, Picture));
    // Six pixels of three bytes need padding and five rows leave a middle one, so BmpTopDown goes
    // through both of these cases.
    const Bytes bmp = SaveImage(u"bmp", GR_FORMAT_RGB888, {6, 5}, 1, Picture);
    Put("img", "topdown.bmp", SamePicture(bmp, BmpTopDown(bmp)));
    Put("img", "dxt1.dds", SaveImage(u"dds", GR_FORMAT_DXT1, {16, 8}, 5, Picture));
    Put("img", "dxt3.dds", SaveImage(u"dds", GR_FORMAT_DXT3, {8, 8}, 1, Picture));
    Put("img", "rgb.dds", SaveImage(u"dds", GR_FORMAT_RGB888, {4, 4}, 3, Picture));
}

//---------------------------------------------------------------------------
// Compressed streams: {content size, old size, old, stream}.

Bytes Text(unsigned lines, unsigned salt)
{
    std::string text;
    for (unsigned i = 0; i < lines; ++i)
        text += "[Section" + std::to_string((i * salt) % 7) + "] value=" +
                std::to_string(i * 37 % 101) + ", name=texture" + std::to_string(i % 5) + "\n";
    return Bytes(text.begin(), text.end());
}

void Streams()
{
    struct Case {
        const char* name;
        Bytes data, old;
    };
    // Bytes with less repetition than the text. For i = 100 the square shifted is 1250, which is
    // stored as 226.
    Bytes binary(600);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8_t((i * i) >> 3);
    // The text used as old data below with nine bytes put in at position 200, so that most of the
    // new content can be found in the old.
    Bytes edited = Text(24, 3);
    edited.insert(edited.begin() + 200, {'n', 'e', 'w', ' ', 'l', 'i', 'n', 'e', '\n'});
    const Case cases[] = {
        {"text", Text(24, 3), {}},
        {"binary", binary, {}},
        {"delta", edited, Text(24, 3)},
        {"short", Bytes{'a', 'b', 'c'}, {}},
    };
    for (const Case& c : cases) {
        // The packed stream gets as much room as the content has; packedBytes then tells how much
        // of it was used.
        Bytes packed(c.data.size());
        uint32_t packedBytes = 0;
        // Without old data the call gets a null pointer and a size of 0.
        CmpCompress(packed.data(), &packedBytes, c.data.data(), uint32_t(c.data.size()),
                    c.old.empty() ? nullptr : c.old.data(), uint32_t(c.old.size()), 0);
        Bytes seed;
        // Both sizes go first, so a reader of the seed knows where the old data ends and the
        // stream begins.
        Le32(&seed, uint32_t(c.data.size()));
        Le32(&seed, uint32_t(c.old.size()));
        seed.insert(seed.end(), c.old.begin(), c.old.end());
        seed.insert(seed.end(), packed.begin(), packed.begin() + packedBytes);
        Put("cmp", c.name, seed);
    }
}

//---------------------------------------------------------------------------
// Archives.

void Archives(const CScratch& scratch)
{
    // One entry for ArcLibPut. The same id may come more than once with different stream numbers,
    // as 0x101 does below.
    struct File {
        uint32_t id;
        unsigned stream;
        Bytes data;
        bool raw;
    };
    const Bytes small = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // An archive with no files, one mixing raw and other entries with two streams under one id,
    // and one where id 0x201 has an empty stream 2 and no lower one.
    const std::vector<std::vector<File>> archives = {
        {},
        {{0x100, 0, Text(12, 1), false}, {0x101, 0, small, true}, {0x101, 1, Text(3, 2), true}},
        {{0x200, 0, Text(20, 5), false}, {0x201, 2, {}, true}},
    };
    for (size_t n = 0; n < archives.size(); ++n) {
        const std::string path = scratch.m_path + "/seed" + std::to_string(n) + ".arc";
        unsigned error = 0;
        // The archives are real files in the scratch folder, because the library works on a path;
        // the finished file is read back for the seed.
        CArcFileObj* archive = ArcLibOpen(path, true, &error);
        if (!archive) {
            fprintf(stderr, "fuzzseed: cannot create an archive (error %u)\n", error);
            s_failed = true;
            // A failure here ends the whole function, so the archives after this one are not
            // written either.
            return;
        }
        ArcLibSetBulk(archive, true); // the same bytes on every run
        for (const File& f : archives[n])
            ArcLibPut(archive, f.id, f.stream, f.data, f.raw);
        // Only the second archive holds the id 0x100 that the link points to.
        if (n == 1)
            ArcLibLink(archive, 0x180, 0x100);
        // Bulk mode ends and the archive is closed before the file is read back, so that ReadWhole
        // sees the finished archive.
        ArcLibSetBulk(archive, false);
        ArcLibClose(archive);
        Put("archive", "archive" + std::to_string(n), ReadWhole(path));
    }
}

//---------------------------------------------------------------------------
// Chunk files.

void Chunks()
{
    struct Chunk {
        uint32_t id;
        Bytes data;
    };
    // Each file is the number given to RiffCreate with its chunks: none at all, three with ids out
    // of order, and a single one of 40 equal bytes.
    const std::vector<std::pair<unsigned, std::vector<Chunk>>> files = {
        {1, {}},
        {3, {{0x10, {1, 2, 3}}, {0x7fffffff, Text(2, 1)}, {0x11, {0}}}},
        {8, {{0x20, Bytes(40, 0xAB)}}},
    };
    for (size_t n = 0; n < files.size(); ++n) {
        HRiff riff = RiffCreate(files[n].first);
        for (const Chunk& c : files[n].second) {
            // The chunk is written straight into this buffer of the chunk file, between the begin
            // call and the end call for the same id.
            TArray<uint8_t>* buffer = RiffChunkBeginWrite(riff, c.id);
            buffer->Append(c.data.data(), unsigned(c.data.size()));
            RiffChunkEndWrite(riff, c.id);
        }
        TArray<uint8_t> out;
        RiffSerialize(riff, &out);
        // The serialised bytes are in the separate array by now, so the handle can be closed
        // before they are stored.
        HandleClose(riff);
        Put("riff", "chunks" + std::to_string(n), Bytes(out.Ptr(), out.Ptr() + out.Count()));
    }
}

//---------------------------------------------------------------------------
// Bit streams: {width count, widths, stream}.

void BitStreams()
{
    // The widths reach both ends of the range, 0 and 32, and mix odd sizes so that values cross
    // byte borders.
    const std::vector<std::vector<uint8_t>> widthSets = {
        {1, 2, 3, 5, 8, 13, 21, 32, 0, 7},
        {32, 32, 32, 31, 1, 16, 16},
        {4, 4, 4, 4, 12, 12, 9, 3, 1, 1, 1, 1, 6, 30},
    };
    for (size_t n = 0; n < widthSets.size(); ++n) {
        const std::vector<uint8_t>& widths = widthSets[n];
        TArray<uint8_t> stream;
        BitWriter writer;
        BitWriterInit(&writer, &stream);
        // Another start for each set, then a fixed recurrence in 32-bit arithmetic that wraps
        // around, so the values are the same on every run.
        uint32_t value = 0x9E3779B9u * uint32_t(n + 1);
        for (uint8_t w : widths) {
            value = value * 1664525u + 1013904223u;
            // A width of 32 is taken apart because shifting a 32-bit one by 32 is undefined.
            // Smaller widths keep their low bits: width 5 uses the mask 31, and width 0 the mask
            // 0.
            BitWriterWrite(&writer, w, w == 32 ? value : value & ((1u << w) - 1));
        }
        // The flush has to come before the stream is read, or bits still held by the writer would
        // be missing.
        BitWriterFlush(&writer);
        BitWriterClear(&writer);
        // The width count is stored in one byte, so a set may have at most 255 widths.
        Bytes seed = {uint8_t(widths.size())};
        seed.insert(seed.end(), widths.begin(), widths.end());
        seed.insert(seed.end(), stream.Ptr(), stream.Ptr() + stream.Count());
        Put("bitstream", "bits" + std::to_string(n), seed);
    }
}

//---------------------------------------------------------------------------
// Profiles.

void Profiles(const CScratch& scratch)
{
    // The values are picked for what a text format must handle with care: a comma, spaces at both
    // ends, a semicolon, a line break and a section without a name.
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Video", u"Width", u"1024", 0);
    ProfileSetString(profile, u"Video", u"Height", u"768", 0);
    ProfileSetString(profile, u"Video", u"Gamma", u"1.25", 0);
    ProfileSetString(profile, u"Sound", u"Devices", u"default", 0);
    ProfileSetString(profile, u"Sound", u"Devices", u"headset, left", 1);
    // The last argument jumps from 1 to 3, which leaves a gap in the numbered values of this key.
    ProfileSetString(profile, u"Sound", u"Devices", u" padded ", 3);
    ProfileSetUnsigned(profile, u"Sound", u"Volume", 80, 0);
    ProfileSetString(profile, u"", u"Top", u"semi;colon", 0);
    ProfileSetString(profile, u"Chat", u"Line", u"two\r\nlines", 0);
    const std::string path = scratch.m_path + "/seed.ini";
    char16_t wide[MAX_PATH];
    // The profile and file layers take wide paths, so the scratch path is converted once and used
    // for both saving and reading.
    OsPathFromPosix(wide, path.c_str(), MAX_PATH);
    if (!ProfileSave(profile, wide))
        s_failed = true;
    HandleClose(profile);
    // Read through the file layer: the write may still be on its way to the disk.
    unsigned error;
    HFile file = FileOpen(wide, FILE_OPEN_READ, &error);
    // Stays empty when the file cannot be opened. The seed is then written empty and the exit code
    // tells of the failure.
    Bytes saved;
    if (!file) {
        s_failed = true;
    } else {
        uint32_t bytes;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        // The bytes are copied before FileRelease gives the file layer's buffer back.
        saved.assign(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
    }
    Put("profile", "saved.ini", saved);
    // The hand-written forms the reader also takes: comments, blank keys,
    // keys before any section.
    Put("profile", "comments.ini",
        Utf16(u"\xFEFF; comment\r\nTop=1\r\n[Keys] ; trailing\r\nEmpty=\r\nNoValue\r\n"
              u"List=a, \"b,c\" ,,d ; note\r\n[keys]\r\nlist=again\r\n"));
}

//---------------------------------------------------------------------------
// Command lines: {line, zero character, argument file}.

void CommandLines()
{
    struct Case {
        const char* name;
        std::u16string line, file;
    };
    // The file texts begin with U+FEFF, which Utf16 turns into the bytes FF FE, the mark of a
    // little-endian text file.
    const Case cases[] = {
        {"options", u"first -port=6112 /windowed -name:player 3", u"\xFEFF-scale 1.5\r\n-level -4"},
        {"joined", u"\"first arg\" -sndasiowinmm -sound- -Exact+ -port6112",
         u"\xFEFF\"quoted file arg\" 9 -far=7"},
        {"nested", u"a -level 12abc extra words", u"\xFEFF@missing.txt -windowed+"},
    };
    for (const Case& c : cases) {
        Bytes seed = Utf16(c.line);
        // A zero character, two bytes wide, ends the command line, so a reader can find where the
        // argument file starts.
        seed.insert(seed.end(), {0, 0});
        const Bytes file = Utf16(c.file);
        seed.insert(seed.end(), file.begin(), file.end());
        Put("cmd", c.name, seed);
    }
}

//---------------------------------------------------------------------------
// MP3 files.

Bytes Mp3(Mp3WriterVersion version, unsigned mode, unsigned count, bool reservoir, bool crc,
          unsigned seed)
{
    // The output of this generator for a given seed is fixed by the C++ standard, and rng() % 5
    // below avoids the library's distributions, whose results may differ between implementations.
    std::mt19937 rng(seed);
    std::vector<Mp3WriterFrame> frames;
    for (unsigned n = 0; n < count; ++n) {
        Mp3WriterFrame f;
        f.version = version;
        // The seed also picks header fields: seeds 1 to 6 give the frequency indices 1, 2, 0, 1,
        // 2, 0.
        f.samplingFrequency = seed % 3;
        f.mode = mode;
        // The mode extension has a meaning in joint stereo, mode 1; the other modes get 0. Seed 2
        // gives extension 2 and seed 4 gives 0.
        f.modeExtension = mode == 1 ? seed % 4 : 0;
        f.crc = crc;
        // The version and mode have to be set before this point, since the numbers of granules and
        // channels are worked out from the frame. The order of the loops is also the order in
        // which random numbers are drawn, so changing it changes the seeds.
        for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr)
            for (unsigned ch = 0; ch < Mp3WriterChannels(f); ++ch)
                Mp3WriterRandomGranule(&rng, f, rng() % 5, 120, &f.granule[gr][ch]);
        frames.push_back(f);
    }
    Mp3WriterOptions options;
    options.reservoir = reservoir;
    Bytes out;
    // Frames that do not fit are reported and mark the run as failed; the caller still gets the
    // buffer as it stands.
    if (!Mp3WriteFrames(frames, options, &out)) {
        fprintf(stderr, "fuzzseed: MP3 frames did not fit\n");
        s_failed = true;
    }
    return out;
}

void Mp3Files()
{
    // In these calls mode 0 is stereo, 1 joint stereo and 3 mono. The last number is the random
    // seed, different for each file.
    Put("mp3", "mpeg1-stereo", Mp3(MP3_WRITER_MPEG1, 0, 2, false, false, 1));
    Put("mp3", "mpeg1-joint-crc", Mp3(MP3_WRITER_MPEG1, 1, 2, true, true, 2));
    Put("mp3", "mpeg1-mono", Mp3(MP3_WRITER_MPEG1, 3, 3, true, false, 3));
    Put("mp3", "mpeg2-joint", Mp3(MP3_WRITER_MPEG2, 1, 2, true, false, 4));
    Put("mp3", "mpeg25-mono", Mp3(MP3_WRITER_MPEG25, 3, 2, false, false, 5));
    // Behind the "AMP" header: leading and trailing sample counts.
    Bytes amp = {'A', 'M', 'P'};
    Le32(&amp, 576);
    Le32(&amp, 100);
    const Bytes body = Mp3(MP3_WRITER_MPEG1, 3, 2, false, false, 6);
    amp.insert(amp.end(), body.begin(), body.end());
    Put("mp3", "amp-mono", amp);
}

//---------------------------------------------------------------------------
// Event records: {cut byte, records}; a record is {id with the source bit,
// 16-bit size for variable-size ids, data}.

void Record(Bytes* out, unsigned id, const Bytes& data, bool source = false)
{
    // The source bit shares the byte with the id.
    out->push_back(uint8_t(id | (source ? HDR_ID_FLAG_SOURCE : 0)));
    // The size is written for ids of variable size alone. For the others the data has to be
    // exactly s_sizeof[id] bytes long, or a reader would take the following record from the wrong
    // place.
    if (s_sizeof[id] == EVENT_SIZE_VAR) {
        out->push_back(uint8_t(data.size()));
        out->push_back(uint8_t(data.size() >> 8));
    }
    out->insert(out->end(), data.begin(), data.end());
}

// Gives a body of the length the table asks for, filled with one value. Ids of variable size get
// an empty body.
Bytes Sized(unsigned id, uint8_t fill)
{
    return Bytes(s_sizeof[id] == EVENT_SIZE_VAR ? 0 : s_sizeof[id], fill);
}

void EventRecords()
{
    // The first byte is the cut, which the three seeds set to 7, 3 and 0; the records follow it.
    Bytes steps = {7};
    for (unsigned step = 0; step < 3; ++step) {
        // The four bytes are the number 16, low byte first.
        Record(&steps, EVENT_UPDATE, {16, 0, 0, 0});
        // The fill differs from step to step, 3, 4 and 5, so the key records are not equal. These
        // are the records that carry the source bit.
        Record(&steps, EVENT_KEY_DOWN, Sized(EVENT_KEY_DOWN, uint8_t(step + 3)), true);
        Record(&steps, EVENT_MOUSE_MOVE, Sized(EVENT_MOUSE_MOVE, 0x40));
        Record(&steps, EVENT_FRAME, {16, 0, 0, 0});
        Record(&steps, EVENT_STEP_RESULT, Sized(EVENT_STEP_RESULT, 0));
    }
    Put("event", "steps", steps);

    Bytes messages = {3};
    Bytes message;
    Le32(&message, 42);       // sender
    Le32(&message, 0x1234);   // message code
    Le32(&message, 5);        // n
    // The five letters match the count before them and bring the body to 17 bytes, three words and
    // the text.
    message.insert(message.end(), {'h', 'e', 'l', 'l', 'o'});
    Record(&messages, EVENT_MESSAGE, message);
    Record(&messages, EVENT_CHAR, Sized(EVENT_CHAR, 1));
    Record(&messages, EVENT_IME_READING, Bytes(20, 2));
    Record(&messages, EVENT_MARKER, {});
    Record(&messages, EVENT_KEY_UP, Sized(EVENT_KEY_UP, 3));
    Record(&messages, EVENT_TIMER, Sized(EVENT_TIMER, 0));
    Record(&messages, EVENT_QUIT, {});
    Put("event", "messages", messages);

    Bytes start = {0};
    // A body of 16 bytes, zero except for the first.
    Bytes head(16, 0);
    head[0] = 1;
    Record(&start, EVENT_START, head);
    Record(&start, EVENT_UPDATE, {1, 0, 0, 0});
    Put("event", "start", start);
}

// Material files, whole and broken: the first byte is the collage's texture
// count.
void MaterialFiles()
{
    // The recipe of one file: a layer is made for each entry in ops, broken picks the damage the
    // writer puts in, and tech is the size of an extra chunk, with 0 for none.
    struct Seed
    {
        const char* name;
        unsigned textures;
        std::vector<uint32_t> ops;
        MatWrite::Break broken;
        unsigned tech;
    };
    // The first three files are whole and the last four each have one kind of damage.
    const Seed seeds[] = {
        {"whole", 2, {0, 12}, MatWrite::Break::NONE, 0},
        {"adds", 5, {3, 3, 3, 3, 3}, MatWrite::Break::NONE, 0},
        {"tech", 1, {0}, MatWrite::Break::NONE, 16},
        {"offset", 2, {0, 12}, MatWrite::Break::ARRAY_OUTSIDE_CHUNK, 0},
        {"size", 1, {0}, MatWrite::Break::CHUNK_PAST_END, 0},
        {"texindex", 2, {0, 12}, MatWrite::Break::TEXTURE_INDEX, 0},
        {"header", 1, {0}, MatWrite::Break::SHORT_HEADER, 0},
    };
    for (const Seed& seed : seeds) {
        MatWrite::Material m;
        m.textureCount = uint8_t(seed.textures);
        // Drops whatever layers a new Material starts with, so that the file holds just those of
        // the seed.
        m.layers.clear();
        for (uint32_t op : seed.ops) {
            MatWrite::Layer layer;
            layer.op = op;
            // The layer count before the push is the new layer's index, and the modulo keeps the
            // texture inside the collage: five layers over five textures use 0 to 4. A seed
            // therefore needs at least one texture.
            layer.texture = uint32_t(m.layers.size() % seed.textures);
            m.layers.push_back(layer);
        }
        if (seed.tech)
            m.extra.push_back({"TECH", Bytes(seed.tech, 0x5A)});
        m.broken = seed.broken;
        Bytes data{uint8_t(seed.textures)};
        const Bytes file = MatWrite::Build(m);
        data.insert(data.end(), file.begin(), file.end());
        Put("mat", seed.name, data);
    }
}

// Shader token programs: one of each pixel model with its addressing
// instructions, modifiers, co-issue and phases, a skinning vs_1_1 program
// and a vs_2_0 loop with relative reads.
void ShaderPrograms()
{
    // Builds a destination token. The register type has five bits split over two places, the low
    // three at bit 28 and the high two at bit 11, with the write mask at bit 16. Type 10, number 0
    // gives 0xA00F0800.
    auto dst = [](uint32_t type, uint32_t n, uint32_t mask = 0xF, uint32_t flags = 0) {
        return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | mask << 16 | flags | n;
    };
    // Builds a source token with the type split in the same way. The swizzle has two bits per
    // component: 0xE4 keeps x, y, z, w in order, 0 repeats x, 0xAA repeats z and 0xFF repeats w.
    // Bit 13 marks relative addressing.
    auto src = [](uint32_t type, uint32_t n, uint32_t swizzle = 0xE4, uint32_t modifier = 0,
                  bool relative = false) {
        return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | swizzle << 16 |
               modifier << 24 | (relative ? 0x2000u : 0u) | n;
    };
    // Copies the float's bits into a token, as the program stores its constants: 1.0 becomes
    // 0x3F800000. memcpy avoids reading the float through a pointer of another type.
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    auto put = [](const char* name, const std::vector<uint32_t>& tokens) {
        Bytes data;
        for (uint32_t t : tokens)
            Le32(&data, t);
        Put("shader", name, data);
    };
    // The end token closes each program; the first token names the shader kind and version.
    const uint32_t END = 0x0000FFFF;
    // In the 1.x programs an instruction token carries no length, so a reader has to know the
    // operand count of each instruction. Bit 30 in 0x40000001 marks the instruction as issued
    // together with the one before.
    put("ps11",
        {0xFFFF0101, 66, dst(3, 0), 67, dst(3, 1), src(3, 0, 0xE4, 4), 5, dst(0, 0, 7, 1u << 24),
         src(3, 1), src(1, 0, 0xE4, 2), 0x40000001, dst(0, 0, 8), src(2, 1, 0xFF, 6), END});
    put("ps13", {0xFFFF0103, 64, dst(3, 0), 71, dst(3, 1), src(3, 0, 0xE4, 4), 84, dst(3, 2),
                 src(3, 0), 88, dst(0, 0), src(1, 0), src(1, 1), src(2, 0), END});
    // The 0xFFFD token stands alone between the two phases and has no operands.
    put("ps14", {0xFFFF0104,   66,           dst(0, 1),          src(3, 1),
                 64,           dst(0, 2, 7), src(3, 2, 0xE4, 9), 89,
                 dst(0, 2, 3), src(0, 2),    src(0, 1, 0xE4, 4), 0xFFFD,
                 66,           dst(0, 2),    src(0, 2),          80,
                 dst(0, 0),    src(1, 0),    src(0, 2),          src(0, 1, 0xE4, 7),
                 END});
    // From version 2.0 on, bits 24 to 27 of an instruction give the number of tokens after it: 81
    // | 5u << 24 is followed by a destination and four floats. Adding or removing an operand means
    // changing this number too.
    put("ps20", {0xFFFF0200,    31 | 2u << 24,
                 0x80000000,    dst(3, 0),
                 31 | 2u << 24, 0x80000000 | 2u << 27,
                 dst(10, 0),    81 | 5u << 24,
                 dst(2, 3),     bits(0.5f),
                 bits(1.0f),    bits(-1.0f),
                 bits(0.25f),   66 | 3u << 24,
                 dst(0, 0),     src(3, 0),
                 src(10, 0),    90 | 4u << 24,
                 dst(0, 1, 1),  src(0, 0),
                 src(2, 3),     src(2, 3, 0xAA),
                 65 | 1u << 24, dst(0, 1),
                 1 | 2u << 24,  dst(8, 0),
                 src(0, 0),     END});
    // A relative source in this version is followed by a further token that names the index
    // register. That is why the addition, 2 | 4u << 24, counts four tokens: the destination, two
    // sources and src(15, 0).
    put("vs20", {0xFFFE0200,
                 31 | 2u << 24,
                 0x80000000,
                 dst(1, 0),
                 48 | 5u << 24,
                 dst(7, 0),
                 4,
                 0,
                 1,
                 0,
                 1 | 2u << 24,
                 dst(4, 0),
                 src(1, 0),
                 46 | 2u << 24,
                 dst(3, 0, 1),
                 src(1, 0, 0),
                 1 | 2u << 24,
                 dst(0, 0),
                 src(2, 0),
                 27 | 2u << 24,
                 src(15, 0),
                 src(7, 0),
                 2 | 4u << 24,
                 dst(0, 0),
                 src(0, 0),
                 src(2, 10, 0xE4, 0, true),
                 src(15, 0),
                 29,
                 1 | 2u << 24,
                 dst(5, 0),
                 src(0, 0),
                 END});
    // In version 1.1 a relative source has no extra token, so the next instruction, 16, follows
    // src(2, 4, 0xE4, 0, true) at once, and no lengths are given.
    put("vs11", {0xFFFE0101,   31,
                 0x80000000,   dst(1, 0),
                 31,           0x80000002,
                 dst(1, 1),    5,
                 dst(0, 0, 1), src(1, 1, 0xAA),
                 src(2, 0, 0), 1,
                 dst(3, 0, 1), src(0, 0, 0),
                 20,           dst(4, 0),
                 src(1, 0),    src(2, 4, 0xE4, 0, true),
                 16,           dst(5, 0),
                 src(1, 1),    1,
                 dst(6, 0),    src(2, 1),
                 END});
}

//---------------------------------------------------------------------------
// Message streams: {channel byte (1: log-in), 16-bit cut, plain stream}, the
// records packed by a server's connection over the client's receive tables
// and deciphered again.

const uint8_t SEED_MSG_KEY[MSG_CONN_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Used for its address alone: the channel registrations and the connections have to name the same
// owner.
const int s_seedMsgOwner = 0;

// Takes the bytes the connection sends. The param given to MsgConnCreateKeyed is the array they
// are appended to, so the records pile up in memory and no socket is needed.
void SeedMsgCapture(void* param, const void* data, unsigned bytes)
{
    Bytes* out = static_cast<Bytes*>(param);
    out->insert(out->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + bytes);
}

// Packs the records of one channel and stores them as plain bytes. Each record is the message id
// followed by its arguments, with pointers cast to integers.
void MessageStream(const char* name, bool auth, uint16_t cut,
                   const std::vector<std::vector<uintptr_t>>& records)
{
    // The connection keeps a pointer to this array through its send callback, so it is destroyed
    // before the function returns.
    Bytes wire;
    MsgConn* conn = MsgConnCreateKeyed(SeedMsgCapture, &wire,
                                       auth ? MSG_CHANNEL_AUTH : MSG_CHANNEL_GAME, &s_seedMsgOwner,
                                       SEED_MSG_KEY);
    // Without a connection no seed is written; the other streams are still tried.
    if (!conn) {
        s_failed = true;
        return;
    }
    for (const std::vector<uintptr_t>& args : records)
        MsgConnSendArgs(conn, args.data(), unsigned(args.size()));
    // Pushes out what the connection still holds back, so that the whole of the records is in wire
    // before it is destroyed.
    MsgConnFlush(conn);
    MsgConnDestroy(conn, 0, 0);
    // A new cipher with the connection's key, run once over the whole stream from its first byte,
    // undoes the coding. It starts fresh because its state moves on with the bytes it handles.
    MsgCipher cipher;
    MsgCipherInit(&cipher, MSG_CONN_KEY_BYTES, SEED_MSG_KEY);
    // Input and output are the same buffer, so the plain bytes replace the coded ones.
    if (!wire.empty())
        MsgCipherProcess(&cipher, unsigned(wire.size()), wire.data(), wire.data());
    // The header: channel byte, then the cut, low byte first.
    Bytes seed = {uint8_t(auth), uint8_t(cut), uint8_t(cut >> 8)};
    seed.insert(seed.end(), wire.begin(), wire.end());
    Put("msg", name, seed);
}

void MessageStreams()
{
    // The server's ends of both channels: the client's receive tables are
    // their send tables.
    std::vector<MsgSendRow> game;
    // The game channel's rows are copied into the send table's row type; the log-in table is
    // passed on as it is.
    for (const GcGameRecvDef& row : GC_GAME_RECV_DEFS)
        game.push_back({row.cmds, row.count});
    // Both channels are registered before the first MessageStream call makes a connection over
    // them.
    MsgChannelRegister(MSG_CHANNEL_AUTH, &s_seedMsgOwner, GC_AUTH_RECV_DEFS, GC_AUTH_RECV_ROWS,
                       nullptr, 0);
    MsgChannelRegister(MSG_CHANNEL_GAME, &s_seedMsgOwner, game.data(), unsigned(game.size()),
                       nullptr, 0);
    // Turns a pointer into an argument. The record holds the address and not the data, so the
    // arrays have to live until the record is sent; here they last to the end of the function.
    auto p = [](const void* ptr) { return uintptr_t(ptr); };
    const char16_t name[] = u"Wanderer";
    const char16_t text[] = u"The realm is open.";
    const uint8_t bytes16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The 34 bytes that are not listed are zero, which fills up the 40 that the records below name
    // as the length.
    const uint8_t prefs[40] = {7, 7, 7, 1, 2, 3};
    const uint32_t prices[3] = {100, 250, 1000};
    // Where an argument is an array of variable length, its count stands right before the pointer,
    // as in 40, p(prefs).
    MessageStream("auth-login", true, 9,
                  {{GC_AUTH_RECV_SESSION, 1, 2, 3},
                   {GC_AUTH_RECV_LOGIN_REPLY, 1, 0, 5, p(bytes16), p(bytes16 + 8), p(bytes16),
                    p(bytes16), 9, 40, p(prefs), 1, 77},
                   {GC_AUTH_RECV_CHARACTER, 1, p(bytes16), 3, p(name), 6, p(prefs)},
                   {GC_AUTH_RECV_RESULT, 1, 0}});
    // A cut of 300 needs the second cut byte: it is stored as 44, 1.
    MessageStream("auth-texts", true, 300,
                  {{GC_AUTH_RECV_LOG, 4, p(text)},
                   {GC_AUTH_RECV_NOTICE_TEXTS, 1, 2, p(text), p(name)},
                   {GC_AUTH_RECV_ACCOUNT_PREFS, 3, 40, p(prefs)},
                   {GC_AUTH_RECV_PRICE_LIST, 1, 3, p(prices), 2, p(prices + 1)},
                   {GC_AUTH_RECV_FRIENDS_END, 0}});
    // The first record has the count 3 and then three pairs of words; the second has the count 0
    // and nothing after it.
    MessageStream("auth-struct", true, 1,
                  {{26, 5, 3, 1, 2, 3, 4, 5, 6}, {26, 6, 0}, {GC_AUTH_RECV_PING, 11}});
    MessageStream("game", false, 20,
                  {{GC_GAME_MSG_REASON, 4},
                   {GC_GAME_MSG_TRANS_RESULT, 17, 0},
                   {GC_GAME_MSG_TEXT, 1, 2, p(text), p(name)},
                   {GC_GAME_MSG_PING},
                   {GC_GAME_MSG_LATENCY, 120}});
}

//---------------------------------------------------------------------------
// Coded strings with a string file: {language and gender byte, the coded
// string's words with its 0, the file}.

void CodedText(const char* name, uint8_t head, const char16_t* coded,
               const std::vector<StrFileRecord>& records)
{
    Bytes seed = {head};
    // The zero is stored before the loop ends, because it marks where the coded string stops and
    // the string file starts.
    for (const char16_t* p = coded;; ++p) {
        seed.push_back(uint8_t(*p));
        seed.push_back(uint8_t(*p >> 8));
        if (!*p)
            break;
    }
    const std::vector<uint8_t> file = StrFileBuild(records);
    seed.insert(seed.end(), file.begin(), file.end());
    Put("text", name, seed);
}

void CodedTexts()
{
    // The position in the array is the string's number, which the encoder calls below use.
    // Positions left alone stay empty records.
    std::vector<StrFileRecord> plain(8);
    plain[2] = StrFileRecordPlain(u"the gate");
    plain[3] = StrFileRecordPlain(u"%str1% opens %num1%[plur] [the] door[s] near %str2%");
    plain[5] = StrFileRecordPlain(u"You have %num1% gold, %num2%[sing] gem[s].");
    plain[6] = StrFileRecordPlain(u"<c=@x>[an] egg</c> \\[lbracket]x[rbracket]");
    // The parameter list has no count, so it has to end with TEXT_PARAM_END.
    CodedText("plain", 0, TextEncode(5, TEXT_PARAM_NUMBER_1, 12345u, TEXT_PARAM_NUMBER_2, 1u,
                                     TEXT_PARAM_END),
              plain);
    // String 3 gets string 2 as a coded parameter, so one text has to be resolved inside another.
    CodedText("nested", 0,
              TextEncode(3, TEXT_PARAM_CODED_1, TextEncodeId(2), TEXT_PARAM_NUMBER_1, 3u,
                         TEXT_PARAM_LITERAL_2, u"the hall", TEXT_PARAM_END),
              plain);
    // Two coded strings in a row: string 6 without parameters, then string 5 with its own.
    CodedText("joined", 0,
              TextEncodeAppend(TextEncodeId(6), 5, TEXT_PARAM_NUMBER_1, 40000u,
                               TEXT_PARAM_RESOLVE_2, 7u, TEXT_PARAM_END),
              plain);

    std::vector<StrFileRecord> packed(4);
    // A text that cannot be packed marks the run as failed; the seed is still written with the
    // record as it stands.
    if (!StrFileRecordPacked(u"1 sum[s] (%num1%)", 5, 0, &packed[1]) ||
        !StrFileRecordPacked(u"%str1%: Gate 0123", 8, 0x20, &packed[2]))
        s_failed = true;
    packed[3] = StrFileRecordPlain(u"Secret %num1%");
    // Changes the finished plain record in place, so it has to come after the text is set.
    StrFileProtect(&packed[3], 0x1234567890ull);
    // The coded string asks for record 1; records 2 and 3 are there for the reader of the file to
    // deal with.
    CodedText("packed", 0,
              TextEncode(1, TEXT_PARAM_NUMBER_1, 2u, TEXT_PARAM_LITERAL_1, u"Blade", TEXT_PARAM_END),
              packed);
    std::vector<StrFileRecord> french(3);
    french[1] = StrFileRecordPlain(u"[un][f] \u00E9p\u00E9e, [le][m] arc, Warrior[f:\"Warrioress\"]");
    // The top bit of the first byte selects the female forms and the low bits hold the language.
    CodedText("french-female", uint8_t(0x80 | TEXT_LANGUAGE_FRENCH), TextEncodeId(1), french);
    // Comes last because the coded strings handed out by the encoders are still being read in the
    // calls above.
    TextBufferRecycle();
}

//---------------------------------------------------------------------------
// Font ranges: {codes offered - 1, range file}, cut from the built-in font's
// glyphs (written by the font tool) at glyph boundaries.

void FontRanges()
{
    // Entry i is the offset just past glyph i, which is also where glyph i + 1 starts.
    std::vector<uint32_t> ends;
    // Glyphs differ in size, so the borders can only be found by walking from the first glyph and
    // adding each size. The loop ends when the sizes add up to the whole table.
    for (uint32_t offset = 0; offset < FONT_BUILTIN_BYTES;) {
        FontGlyph glyph = {};
        offset += FontGlyphGetSize(FontBuiltInGlyphs, offset, 0, &glyph);
        ends.push_back(offset);
    }
    struct Cut
    {
        const char* name;
        unsigned first, count;
        uint8_t room;
    };
    // The last number is the codes offered less one. "builtin" and "one" offer exactly as many
    // codes as they have glyphs, "letters" offers 41 for 26, and "too-many" offers 7 for 8.
    const Cut cuts[] = {
        {"builtin", 0, FONT_BUILTIN_GLYPHS, FONT_BUILTIN_GLYPHS - 1},
        {"letters", 32, 26, 40},
        {"one", 0, 1, 0},
        {"too-many", 10, 8, 6},
    };
    for (const Cut& c : cuts) {
        // The first glyph has no predecessor and starts at 0. For "letters" the range runs from
        // ends[31] to ends[57], glyphs 32 to 57.
        const uint32_t from = c.first ? ends[c.first - 1] : 0;
        const uint32_t to = ends[c.first + c.count - 1];
        Bytes seed = {c.room};
        seed.insert(seed.end(), FontBuiltInGlyphs + from, FontBuiltInGlyphs + to);
        Put("font", c.name, seed);
    }
}

//---------------------------------------------------------------------------
// Map files: the map tool's sample of the small kinds in the Stripped and
// the Bloated stage, with terrain, props and a shore, read under the name
// of file id 0x12345.

void MapFiles()
{
    char16_t wide[FILE_ID_NAME_CHARS];
    // The map is built under the name that belongs to this file id, as the sample takes a name.
    FileIdToName(0x12345, wide);
    const std::u16string name = wide;
    // One terrain for two files: it is written in the stripped form just below and in the bloated
    // form at the end.
    const MapFileTerrain hills = MapFileTerrainHills(64, 64);

    CMapFile stripped = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, name);
    // The stage given to Add has to be that of the file, and the payload comes from the writer for
    // the same stage.
    stripped.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileTerrainStripped(hills));
    MapFilePropsDesc props;
    MapFileProp prop;
    prop.position[0] = 500;
    prop.position[2] = -100;
    prop.outline = {{-20, -20}, {20, -20}, {20, 20}};
    // Two copies of one prop; the lines below give the second another position and name so that
    // they differ.
    props.props = {prop, prop};
    props.props[1].position[1] = -700;
    props.props[1].name = 1;
    props.ids = {{21, 1}};
    stripped.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(props));
    stripped.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
                 MapFileDepsPayload({u"tree.mdl", u"rock.mdl"}));
    Put("map", "stripped", stripped.Serialize());

    CMapFile bloated = MapFileSample(MAP_STAGE_BLOAT, 3072, 6144, 1, name);
    MapFileShoreChain chain;
    // Three points as pairs of coordinates: (-500, -500), (0, -400) and (500, -500).
    chain.points = {-500, -500, 0, -400, 500, -500};
    chain.alpha = 0.5f;
    bloated.Add(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileShorePayload({chain}));
    bloated.Add(MAP_KIND_SHORE, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
                MapFileDepsPayload({u"surf.dds"}));
    // The water chunk is added without a list of file names, unlike the shore above.
    bloated.Add(MAP_KIND_WATER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileWaterPayload());
    Put("map", "bloated", bloated.Serialize());

    // The bloated terrain gets a file of its own instead of joining the shore and water.
    CMapFile terrain = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 0, name);
    terrain.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(hills));
    Put("map", "terrain", terrain.Serialize());
}

//---------------------------------------------------------------------------
// Stored model files from the model tool's writer.

void ModelFiles()
{
    Put("model", "character", MwBuildFile(MwMakeCharacter(2, 3, 3)));
    Put("model", "arm", MwBuildFile(MwMakeArm()));
    MwFile block = MwMakeBlock(40.0f, 90.0f);
    MwLayeredMaterial layered;
    layered.m_word = 0x20000; // sorted triangles
    MwLayer layer;
    layer.m_texture = 1;
    // Both layers start as the same copy; the next line gives the second its own texture value.
    layered.m_layers = {layer, layer};
    layered.m_layers[1].m_texture = 0x80; // a cube texture
    block.m_geometry.m_layeredMaterials.push_back(layered);
    // Two file names, to go with the two layers.
    block.m_textures = {u"stone.dds", u"sky.dds"};
    Put("model", "block", MwBuildFile(block));
    // Cloth, collision planes and an animation file list.
    MwFile cloth = MwMakeCharacter(1, 2, 2);
    MwCloth c;
    c.m_bending = true;
    c.m_lockCount = 3;
    // Positions and indices are taken from the same grid, since the indices count into these
    // positions.
    const MwGeoset grid = MwMakeGrid(2, 4.0f);
    c.m_vertices = grid.m_positions;
    c.m_indices = grid.m_indices;
    // Three entries, in step with m_lockCount above; change both together.
    c.m_binding.assign(3, 7);
    cloth.m_geometry.m_cloths.push_back(c);
    cloth.m_collision.push_back({});
    cloth.m_planes.push_back({1, {{0, 0, 1, 0}}});
    cloth.m_animFiles = {u"anim.mdl"};
    Put("model", "cloth", MwBuildFile(cloth));
}

//---------------------------------------------------------------------------
// Dependency tables from the test realm's content builder.

void DependencyTables()
{
    auto put = [](const char* name, const std::vector<RealmContentItem>& items) {
        const std::string table = RealmContentDependsTable(items);
        Put("fcdep", name, Bytes(table.begin(), table.end()));
    };
    RealmContentOptions options;
    // Few and small files keep this seed short.
    options.files = 6;
    options.maxBytes = 64;
    put("realm", RealmContentBuild(options).items);
    // 0x2002 is reached twice, from 0x2001 directly and by way of 0x2003, so a reader has to cope
    // with a file it has already met.
    put("chain", {{0x2000, 0x9000, 0, {0x2001}},
                  {0x2001, 0x9001, 0, {0x2002, 0x2003}},
                  {0x2002, 0x9002, 0, {}},
                  {0x2003, 0x9003, 0, {0x2002}}});
    // The item depends on 0x2999, which has no entry in the table.
    put("missing", {{0x2000, 0x9000, 0, {0x2999}}});
    // Two items that need each other; a reader that follows dependencies without marking where it
    // has been would not come to an end.
    put("cycle", {{0x2000, 0x9000, 0, {0x2001}}, {0x2001, 0x9001, 0, {0x2000}}});
}

//---------------------------------------------------------------------------
// File-server streams: {16-bit cut, what the test realm's file server
// writes} for a hello, two files asked for (one sent as it is in a long
// message, one compressed). A cancel is left out: what the server answers
// depends on how far its sending got, so it would not be the same each run.

// Reads one whole message of the server onto out; false when it failed.
bool SeedFileServerMessage(int fd, Bytes* out)
{
    uint8_t head[4];
    if (!RealmRecvAll(fd, head, 4))
        return false;
    // The length is the second 16-bit word of the head, copied in the host's byte order.
    uint16_t length;
    memcpy(&length, head + 2, 2);
    // The length counts the four head bytes too. A smaller value is refused here, because length -
    // 4u would wrap around to a huge size.
    if (length < 4)
        return false;
    Bytes body(length - 4u);
    // A message of just a head has no body to wait for.
    if (!body.empty() && !RealmRecvAll(fd, body.data(), unsigned(body.size())))
        return false;
    // Head and body are appended after both have arrived, so a failed read leaves no part of a
    // message in out.
    out->insert(out->end(), head, head + 4);
    out->insert(out->end(), body.begin(), body.end());
    return true;
}

void FileServerStreams()
{
    RealmFileOptions options;
    // The loopback address, so the server and this client talk within the machine.
    options.ip = 0x7F000001;
    options.programFileId = 0x10;
    options.dependsFileId = 0x11;
    std::string loose(3000, '\0'), plain;
    uint32_t lcg = 12345;
    // Fixed pseudo-random bytes that a compressor can hardly shorten, for the file sent as it is.
    // Bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
    for (char& c : loose) {
        lcg = lcg * 1103515245 + 12345;
        c = char(lcg >> 16);
    }
    // One sentence repeated to 2000 bytes or more, for the file that compresses well.
    while (plain.size() < 2000)
        plain += "the realm's files come in order; ";
    options.content = {{0x20, loose}, {0x21, plain}};
    CRealmFileServer server(options);
    int fd = -1;
    Bytes hello, files;
    // If the server does not start, no socket is opened and fd stays -1, which the clean-up below
    // tests for.
    bool ok = server.Start() && (fd = socket(AF_INET, SOCK_STREAM, 0)) >= 0;
    if (ok) {
        // Ten seconds without data make a read fail, so a silent server ends in an error and not
        // in a hang.
        timeval limit = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(server.Port()));
        to.sin_addr.s_addr = htonl(options.ip);
        // The greeting is 21 bytes, the first 1 and the rest zero. The server's answer to it
        // becomes the "hello" part.
        uint8_t greeting[21] = {1};
        ok = !connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) &&
             RealmSendAll(fd, greeting, sizeof(greeting)) && SeedFileServerMessage(fd, &hello);
    }
    if (ok) {
        // Both files asked for at once; each comes as a header and data.
        Bytes request = {0xF1, 3, 20, 0};
        // Adds two words for each file, the id and a 0. With the four bytes above that makes 4 + 2
        // * 8 = 20, the length written in the request's third byte; another file would need that
        // byte changed as well.
        for (uint32_t id : {0x20u, 0x21u}) {
            Le32(&request, id);
            Le32(&request, 0);
        }
        ok = RealmSendAll(fd, request.data(), unsigned(request.size()));
        // Four messages are expected, two for each file. The loop stops at the first one that
        // fails.
        for (unsigned i = 0; ok && i < 4; ++i)
            ok = SeedFileServerMessage(fd, &files);
    }
    // Socket and server are shut down on the failure path too, before the result is looked at.
    if (fd >= 0)
        close(fd);
    server.Stop();
    if (!ok) {
        fprintf(stderr, "fuzzseed: the file server's streams failed\n");
        s_failed = true;
        return;
    }
    // Joins the chosen parts behind the cut, low byte first. Taking pointers lets the same hello
    // and files serve several seeds without copies in between.
    auto put = [](const char* name, uint16_t cut, const std::vector<const Bytes*>& parts) {
        Bytes seed = {uint8_t(cut), uint8_t(cut >> 8)};
        for (const Bytes* part : parts)
            seed.insert(seed.end(), part->begin(), part->end());
        Put("fcsrv", name, seed);
    };
    put("hello", 17, {&hello});
    // Cut inside the long message.
    put("files", uint16_t(hello.size() + 20 + 700), {&hello, &files});
    // Without a hello the server is not the one in use: its file is refused.
    put("no-hello", 0, {&files});
}

} // namespace

// Content manifests' compact id lists and composite data files, written by
// the realm's writers: small and wide steps, an empty list, a count beyond
// the ids; a sample file, one with development and overlay rows, and a file
// with stray bytes after its last row.
void MissionContent()
{
    // The writer returns its bytes as a string, which may hold zeros, so it is copied by its
    // length.
    auto list = [](const char* name, const std::vector<uint32_t>& ids) {
        const std::string bytes = ContentIdListWrite(ids);
        Put("idlist", name, Bytes(bytes.begin(), bytes.end()));
    };
    list("empty", {});
    // The steps between the ids are 1, 256, 5 and then wide ones, and the last id is lower than
    // the one before it.
    list("steps", {10, 11, 267, 272, 70000, 0xfffffff0u, 3});
    std::vector<uint32_t> run;
    // The step follows the number of ids so far: 0x1000, 0x1002, 0x1005 and on up to a step of
    // 300, so it outgrows one byte along the way. The loop stops at 300 ids.
    for (uint32_t id = 0x1000; run.size() < 300; id += 1 + run.size() % 300)
        run.push_back(id);
    list("run", run);
    Put("idlist", "count-beyond", {0xff, 0xff, 1, 0, 0, 0, 0, 254, 0, 1});

    auto composite = [](const char* name, const std::string& bytes) {
        Put("composite", name, Bytes(bytes.begin(), bytes.end()));
    };
    composite("sample", ContentCompositeWrite(ContentCompositeSample(40, 1)));
    // One zero byte. The constructor with a count is needed, as a literal "\0" would turn into an
    // empty string.
    composite("none", std::string(1, '\0'));
    // Two more bytes follow a complete file. The literal has no zero in it, so both are appended.
    composite("stray", ContentCompositeWrite(ContentCompositeSample(12, 2)) + "\x01\x02");
}

// Summary records: version 6 from the record writer, and the older forms
// made from it (versions 5 and 4 drop each entry's third byte, version 3
// also drops the bit field and puts a word before the key).
void SummaryRecords()
{
    SummaryRecord record = {};
    // The shift is done before the or, which gives 0x801234.
    record.id = 8u << 20 | 0x1234;
    record.kind = 3;
    // Each key word repeats one byte, 01, 02, 03 or 04, which makes the key easy to find in the
    // packed bytes.
    for (unsigned i = 0; i < 4; ++i)
        record.key[i] = 0x01010101u * (i + 1);
    record.count = 3;
    for (unsigned i = 0; i < record.count; ++i) {
        record.first[i] = 100 + i;
        record.second[i] = 0x8000 + i;
        record.third[i] = i;
    }
    record.valueD = 20;
    record.valueE = 123;
    record.valueF = 0xdeadbeef;
    record.flagG = record.flagI = 1;
    record.valueH = 6;
    TArray<uint8_t> packed;
    SummaryRecordPack(record, &packed);
    // A copy of its own, so packing into the same array again below does not change it.
    const Bytes v6(packed.Ptr(), packed.Ptr() + packed.Count());
    Put("summaryrecord", "v6", v6);
    // Makes the older forms out of the version 6 bytes: the header with a new version byte, then
    // the shortened entries.
    for (uint8_t version : {5, 4, 3}) {
        Bytes old(v6.begin(), v6.begin() + SUMMARY_RECORD_HEADER_BYTES);
        old[0] = version;
        for (unsigned i = 0; i < record.count; ++i) {
            // A version 6 entry takes five bytes and the older forms keep the first four, so entry
            // 2 starts ten bytes after the header.
            const auto entry = v6.begin() + SUMMARY_RECORD_HEADER_BYTES + 5 * i;
            old.insert(old.end(), entry, entry + 4);
        }
        if (version == 3) {
            // The order of these three edits matters, because each offset refers to the array as
            // the edit before left it.
            old.erase(old.begin() + 28, old.begin() + 32); // the bit field
            // Puts four bytes in at position 12, which moves what follows back to where it stood
            // before the bit field was taken out, from there on.
            old.insert(old.begin() + 12, {0xaa, 0xbb, 0xcc, 0xdd});
            old.erase(old.begin() + 33, old.begin() + 37); // the reserved word
        }
        Put("summaryrecord", "v" + std::to_string(version), old);
    }
    // The same record without entries; the count alone tells the packer to leave them out.
    record.count = 0;
    SummaryRecordPack(record, &packed);
    Put("summaryrecord", "v6-empty", Bytes(packed.Ptr(), packed.Ptr() + packed.Count()));
}

namespace {

//---------------------------------------------------------------------------
// Template codes: the code text, one character a byte, written by the
// client's encoders.

void TemplateCodes()
{
    auto put = [](const char* name, const TArray<char16_t>& text, const char* tail = "") {
        // The last element is the text's ending zero and is left out. One byte per character is
        // enough, as the codes are plain ASCII text.
        Bytes bytes(text.Ptr(), text.Ptr() + text.Count() - 1);
        bytes.insert(bytes.end(), tail, tail + strlen(tail));
        Put("templatecode", name, bytes);
    };
    TArray<char16_t> text;
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    AccountCliTemplateSkillToCode(skill, &text);
    // A line end behind the code, as it would come from a text file.
    put("skill-empty", text, "\r\n");
    // Skill 20 and attribute 13 belong to profession 3, skill 3432 to 4.
    skill = {3, 4, 2, {13, 16}, {12, 9}, {20, 3432, 0, 0, 0, 0, 0, 0}};
    AccountCliTemplateSkillToCode(skill, &text);
    put("skill-build", text);
    AccountTemplateDataEquip equip = {};
    AccountCliTemplateEquipToCode(equip, &text);
    put("equip-empty", text);
    equip.itemCount = 7;
    // Seven items with different numbers: item 0 is all zeros apart from its list, and item 6 gets
    // 6, 300, 2 and the closing value 8.
    for (uint32_t i = 0; i < 7; ++i)
        equip.item[i] = {i, 50 * i, i % 4, {389, 7, 0}, i ? i + 2 : 0};
    AccountCliTemplateEquipToCode(equip, &text);
    put("equip-full", text);
    // An older equipment code: type 1, no version, widths 9 and 9, no items.
    Put("templatecode", "equip-old", Bytes{'R', 'm', 'A'});
}

//---------------------------------------------------------------------------
// Chat lines: the byte that picks the channel and filter level, then
// another player's text, two bytes a character (low byte first).

void ChatLines()
{
    auto put = [](const char* name, uint8_t pick, const char16_t* text) {
        Bytes bytes{pick};
        // Stops at the ending zero without storing it, so the text runs to the end of the seed.
        for (const char16_t* c = text; *c; ++c) {
            bytes.push_back(uint8_t(*c));
            bytes.push_back(uint8_t(*c >> 8));
        }
        Put("chat", name, bytes);
    };
    put("plain-tag", 0, u"hi<b>x");
    put("link-like", 3, u"[A;x]<p>");
    // Taking the inner <p> out of this text leaves another <p> behind, so a filter that makes one
    // pass would not be done with it.
    put("team-paragraphs", 3, u"\x11<<p>p>");
    put("template-in-trade", 4, u"wts [Axe;OwQS0YYSUAo1AAAAAAAAAAAA]");
    // Two links in one line followed by a formatting tag, so the text between and after the links
    // has to be kept apart from them.
    put("template-links", 0,
        u"look [Axe;OwQS0YYSUAo1AAAAAAAAAAAA] and "
        u"[Mail;Pk5BAAiMaKsIjUhPws0VhPAAIywq+6KsZpYhPAA] <b>now</b>");
}

//---------------------------------------------------------------------------
// The composites' outside records: tabard records of seven words (a sound
// one and one with every part out of its table) and model interface image
// chunks (an image at the chunk's own offset word, and an offset past the end).

void CompositeCheckSeeds()
{
    // Writes the words low byte first and then brings the record to the given size: seven words
    // fill 28 bytes exactly, and six words in 56 bytes are followed by 32 zeros.
    auto words = [](std::initializer_list<uint32_t> list, size_t size) {
        Bytes bytes;
        for (uint32_t word : list)
            for (unsigned i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
        bytes.resize(size, 0);
        return bytes;
    };
    Put("compositecheck", "tabard", words({0x12, 0x34, 0x56, 1, 4, 5, 13}, 28));
    Put("compositecheck", "tabard-bad", words({300, 2, 3, 99, 40, 200, 14}, 28));
    // The fourth word is 24, the offset just past the six words. The letters BM, the mark of a BMP
    // file, are put at that offset.
    Bytes image = words({1, 0, 1, 24, 0, 0}, 56);
    image[24] = 'B';
    image[25] = 'M';
    Put("compositecheck", "chunk-offset", image);
    // The offset 999 lies far behind the 32 bytes of this chunk.
    Put("compositecheck", "chunk-past-end", words({1, 0, 1, 999}, 32));
}

// Item names: type, request flags (two bytes), quantity, then modifier words.

void ItemNameLists()
{
    auto put = [](const char* name, uint8_t type, uint16_t flags, uint8_t quantity,
                  std::initializer_list<uint32_t> words) {
        // The flags are split into two bytes, low byte first; the quantity has a single byte and
        // so ends at 255.
        Bytes bytes = {type, uint8_t(flags), uint8_t(flags >> 8), quantity};
        for (uint32_t word : words)
            for (unsigned i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
        Put("itemname", name, bytes);
    };
    // Packs a modifier: the id from bit 20 up, the first argument from bit 8 and the second in the
    // low byte. word(7, 0, 6) is 0x00700006. The second argument has to stay below 256 and the
    // first below 4096, or they would run into the field above.
    auto word = [](uint32_t id, uint32_t a1, uint32_t a2) { return id << 20 | a1 << 8 | a2; };
    put("stack", 2, 0xFF, 5, {});
    // The value 0x80000 is bit 19, the top bit of the first argument's field. Arguments below
    // 0x800 leave it clear, so it can be added as a separate mark.
    put("prefix-suffix", 2, 0x1FF, 1, {word(7, 0, 6), word(7, 0, 9) | 0x80000});
    put("lines", 7, 0x7FF, 2,
        {word(633, 3, 9), word(620, 0, 4) | 0x80000, word(556, 4, 0), word(556, 0x3FE, 0),
         word(580, 7, 0) | 0x80000, word(634, 8, 12)});
    put("skills", 8, 0xFF, 1, {word(579, 3, 2), word(578, 0, 20), word(600, 0, 20), word(601, 0, 2)});
}

//---------------------------------------------------------------------------
// Cinematic scripts, assembled from text by the script tool: a camera scene
// with groups, every other statement without groups, and repeats that copy
// each other.

void CinematicScripts()
{
    auto put = [](const char* name, const std::string& text) {
        std::vector<uint8_t> bytes;
        std::string error;
        // A script the assembler refuses is reported with its message and gives no seed; the other
        // scripts still run.
        if (!CinScriptAssemble(text, &bytes, &error)) {
            fprintf(stderr, "fuzzseed: cinscript %s: %s\n", name, error.c_str());
            s_failed = true;
            return;
        }
        Put("cinscript", name, Bytes(bytes.begin(), bytes.end()));
    };
    // The pieces of text are joined by the compiler with nothing between them, so each statement
    // needs its own \n.
    put("camera", "format 1\nposition 1 1000 0 0\nposition-ground 2 -300 400\n"
                  "angle 0 1 0 600 170 -20 0\nangle 0 1 2000 600 -170 -20 0x0b\n"
                  "angle-base 0 1 3000 0x15\nfov 0 1 0 60 0\nfov 0 1 1000 10 0x11\n"
                  "fov-base 0 1 2500 1\nlook-follow 0 1 0 7\nlook-char 0 1 1000 7 1\n"
                  "look-position 0 1 1500 1 0x09\nlook-position-raised 0 1 2000 2 1 7\n"
                  "look-base 0 1 2500 1\nheight-char 0 1 100 7\nheight-reset 0 1 1800\n"
                  "angle 0 2 0 0 0 0 0\n");
    put("statements",
        "format 0\nmarker 1 0 1\noverlay-fade 1 0 500\nfade-black 1 10 250\n"
        "fade-colour 1 20 250 12\nsound-scale 1 30 5 150 100\nsound 1 40 4660 80\n"
        "sound-at-char 1 50 7 4660 100\nsound-2 1 60 4660 100\n"
        "sound-at-position 1 70 3 4660 100\nsound-4 1 80 4660 100\n"
        "sound-attached 1 90 7 4660 50\nenv-fade 1 100 1 2 3000\njitter 1 110 50 2000\n"
        "shake 1 120 3 50 1000\nsubtitle 1 130 \"Sub\" 3\nopacity 1 140 7 50 500\n"
        "speak 1 150 7 \"Hi\"\nspeak-two 1 160 8 \"One\" \"Two\"\nheld-items 1 170 7 1\n"
        "animate 1 180 7 12\nanimate-loop 1 190 7 12\nanimate-offset 1 200 7 12 0\n"
        "animate-loop-offset 1 210 7 12 3\nanimate-loop-end 1 220 7\n"
        "sequence-play 1 230 7 5\nsequence-stop 1 240 7 5\nsequence-value 1 250 7 5 25\n"
        "sequence-loop 1 260 7 5\ncaption 1 270 \"A\" \"B\" 700\n"
        "effect-fade-time 1 280 500\neffect-amount 1 290 20\neffect-pair 1 300 20 30\n"
        "effect-scale 1 310 1500\neffect-tint 1 320 10 20 11\nterrain-update 1 330 0\n");
    put("repeats", "format 1\nmarker 4 1 100 1\nfade-black 4 1 50 250\nrepeat 4 1 0 3\n"
                   "repeat 4 1 200 2\nrepeat 5 0 0 0\n");
}

//---------------------------------------------------------------------------
// Game server streams: the plain stream of the game channel, records of the
// realm's script lines packed by the realm's side of the channel.

void GameServerStream(const char* name, const std::string& script)
{
    std::vector<RealmStep> steps;
    std::string error;
    // The whole script is parsed before a connection is made, so a bad line gives an error and no
    // half-written stream.
    if (!RealmScriptParse(script, &steps, &error)) {
        fprintf(stderr, "fuzzseed: gamemsg %s: %s\n", name, error.c_str());
        s_failed = true;
        return;
    }
    Bytes wire;
    // The owner is the realm's, not s_seedMsgOwner, so the records are packed over the realm's own
    // side of the channel.
    MsgConn* conn = MsgConnCreateKeyed(SeedMsgCapture, &wire, MSG_CHANNEL_GAME,
                                       RealmGameChannelOwner(), SEED_MSG_KEY);
    if (!conn) {
        s_failed = true;
        return;
    }
    // A script can hold other kinds of steps; those are passed over here. The bytes were built by
    // the parser and go to MsgConnSend as one block, unlike the argument lists in MessageStream.
    for (const RealmStep& step : steps)
        if (step.kind == RealmStep::SEND)
            MsgConnSend(conn, unsigned(step.bytes.size()), step.bytes.data());
    MsgConnFlush(conn);
    MsgConnDestroy(conn, 0, 0);
    MsgCipher cipher;
    // The same key as the connection's, run from the first byte, brings back the plain stream.
    MsgCipherInit(&cipher, MSG_CONN_KEY_BYTES, SEED_MSG_KEY);
    if (!wire.empty())
        MsgCipherProcess(&cipher, unsigned(wire.size()), wire.data(), wire.data());
    // The stream is stored alone, without the channel and cut bytes that MessageStream puts in
    // front.
    Put("gamemsg", name, wire);
}

void GameServerStreams()
{
    // The shared end of the "send 32" lines. It begins with a space and ends with a line break, so
    // it completes the line it is appended to and the next statement has to start fresh.
    const std::string agent = " 0.0 0.0 0 1.0 0.0 1 200.0 1.0 20.0 0 20.0 0 0 1000 0 0.0 0.0 inf "
                              "inf 0 0 inf inf 0\n";
    GameServerStream("characters", "send 31 1000\nsend 0x57 7 \"Alice\"\n"
                                   "send 0x58 7 1 0x00300000 2 0 0 \"Alice\"\nsend 0x5a 7\n"
                                   "send 32 1 0x30000007 1 1 " +
                                       agent +
                                       "send 0x35 1 1.5 0.5\nsend 0xa5 1 2 3\n"
                                       "send 0x35 2 1.5 0.5\nsend 0xa5 0 2 3\n"
                                       "send 41 1 300.0 0.0 0 0\nsend 30 33\nsend 33 1\n");
    // The ids 10 and 11 are brought in by the "send 32" lines before the 0x114 and 33 lines use
    // them, so the order of the statements matters.
    GameServerStream("gadgets", "send 0x106 0 0x20100 0x2 100 \"Gate\"\n"
                                "send 0x106 1 0x20101 0x3 150 \"Lever\"\n"
                                "send 32 10 0 2 1 " +
                                    agent + "send 32 11 1 2 1 " + agent +
                                    "send 0x114 10 0x21\nsend 0x114 11 0x21\n"
                                    "send 0x114 11 0x0\nsend 33 10\nsend 33 11\n");
    // The doubled backslash leaves the escape in the script text, for the script parser to turn
    // into a character.
    GameServerStream("items", "send 0x160 6 0x124 24 0 0 0 0 0 10 0 1 \"\\u148a\" 0\n"
                              "send 32 20 6 4 1 " +
                                  agent + "send 32 21 6 4 1 " + agent +
                                  "send 0x167 20 21\nsend 0x15c 6 0\nsend 33 21\n"
                                  "send 33 20\n");
    GameServerStream("hand-off", "send 0x1a4 020017e07f000005 4 0xfd 877 0 9\n"
                                 "send 0x1a4 020017e07f000005 4 0xfd 101 0 9\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzzseed <folder>\n");
        return 2;
    }
    s_root = argv[1];
    // An existing folder is fine, so the result is not checked; if the folder cannot be made, Put
    // reports it at the first seed.
    mkdir(s_root.c_str(), 0755);
    // Lives until main returns, which covers both users of the folder, Archives and Profiles; its
    // destructor then removes it.
    CScratch scratch;
    if (scratch.m_path.empty()) {
        fprintf(stderr, "fuzzseed: no temporary folder\n");
        return 1;
    }
    Images();
    Streams();
    Archives(scratch);
    Chunks();
    BitStreams();
    Profiles(scratch);
    CommandLines();
    Mp3Files();
    EventRecords();
    MaterialFiles();
    ShaderPrograms();
    MessageStreams();
    CodedTexts();
    FontRanges();
    MapFiles();
    ModelFiles();
    DependencyTables();
    FileServerStreams();
    MissionContent();
    SummaryRecords();
    TemplateCodes();
    ChatLines();
    ItemNameLists();
    CompositeCheckSeeds();
    CinematicScripts();
    GameServerStreams();
    // Exit code 1 means that at least one seed failed, while the others may well have been
    // written. A wrong call ends with 2.
    return s_failed ? 1 : 0;
}
