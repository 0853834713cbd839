/*
 * Exercises replacing a program by a signed image. Writing checks the signature, puts the image in
 * "tallowin.tmp" beside the program and starts it; finishing under a temporary name writes the
 * image over the real program and starts that, while finishing under the real name removes
 * leftovers. The fixture gives each test the key, the signature and an old program in its folder.
 * Started images are real shell scripts running on their own, so the tests wait for the files they
 * write.
 */
#include "base/os/win32/install/ospatch.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A test key made with OpenSSL (RSA, 1024 bits, e = 65537), and OpenSSL's own
// RSASSA-PKCS1-v1_5 SHA-256 signature of the image below.
const char TEST_MODULUS[] =
    "DFA49339E01E967FCA13B280520F1143DBCB0BF3F727DC8DA1AFE3D2D534EF18CEDC8F03F8B5DE4424743E1C93"
    "CBC618F3CBEE393BD5DE4169715B01BF876EC0B71B4A9828F2E02A47255C6D29AA1961BFC2928BA1170FBDD2B4"
    "FA729BE96529B91A11404C741AA37433A77922530331C9C840DDF984A30F16114CA765D6C579";
// Fits the exact bytes of TEST_IMAGE, so changing even one character of that script calls for a
// new signature.
const char TEST_SIGNATURE[] =
    "1ecd638c643e07bb2cb21937c1a386e3bf8e5a60ada8bc8589d08de1fdc11ea5473edd7f92e141d5da6c4ccdd9"
    "2c728e27d7a2bb6eed613ed879d7734d79365cede5f703bd80feaf55f50161a6d9075c9be9028884abfa1e3a51"
    "f377469e5cc6447402017ac83b0b887d8045502ed7e9a04e55a0824bbd3509fda669062c2294";
// A program image that records its arguments beside itself when run.
const std::string TEST_IMAGE = "#!/bin/sh\necho \"$@\" > \"$0.ran\"\n";

// Takes two digits at a time: "1ecd" becomes 0x1e, 0xcd. A single digit left at the end is
// dropped.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

bool PatchExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Waits for a file that a started program writes.
bool WaitForFile(const std::string& path)
{
    TestWaitUntil([&] { return PatchExists(path); }, std::chrono::milliseconds(10));
    // Looks once more, so the answer comes from the file itself and not from how the wait ended.
    return PatchExists(path);
}

// Sets up the key, the signature and "game/tallowin" anew for each test. The key and the patch
// lock are held outside this object, so TearDown has to give both up or they would carry over into
// the next test.
class OsPatchTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::vector<uint8_t> modulus = FromHex(TEST_MODULUS);
        ASSERT_TRUE(OsPatchSetPublicKey(modulus.data(), unsigned(modulus.size()), 65537));
        m_signature = FromHex(TEST_SIGNATURE);
        m_dir.MakeDir("game");
        m_dir.WriteFile("game/tallowin", "old program");
        chmod(m_dir.Posix("game/tallowin").c_str(), 0755);
    }
    void TearDown() override
    {
        OsPatchReleaseLock();
        OsPatchClearPublicKey();
    }
    // The backslash form of the same file that the checks reach as "game/tallowin" through Posix.
    std::u16string Program() const { return m_dir.Path(u"game\\tallowin"); }

    CTestDir m_dir;
    std::vector<uint8_t> m_signature;
};

} // namespace

TEST_F(OsPatchTest, SignatureChecks)
{
    const uint8_t* sig = m_signature.data();
    unsigned sigBytes = unsigned(m_signature.size());
    EXPECT_TRUE(
        OsPatchVerifySignature(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()), sig, sigBytes));
    std::string changed = TEST_IMAGE;
    // Flips one bit: character 10 is the "e" of "echo", which becomes "d".
    changed[10] ^= 1;
    EXPECT_FALSE(OsPatchVerifySignature(changed.data(), unsigned(changed.size()), sig, sigBytes));
    std::vector<uint8_t> badSig = m_signature;
    // The first byte stays 0x1e, below the modulus's 0xDF, so the range check alone can't be what
    // refuses this signature.
    badSig[40] ^= 0x80;
    EXPECT_FALSE(OsPatchVerifySignature(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()),
                                        badSig.data(), sigBytes));
    // The signature must be as long as the modulus, 128 bytes; 127 is refused.
    EXPECT_FALSE(
        OsPatchVerifySignature(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()), sig, sigBytes - 1));
    // A signature not below the modulus is refused outright.
    std::vector<uint8_t> big(sigBytes, 0xff);
    // Same length as the modulus, but its first byte 0xff exceeds 0xDF, so the number is too
    // large.
    EXPECT_FALSE(OsPatchVerifySignature(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()), big.data(),
                                        sigBytes));
    // Without a key even the good signature must fail.
    OsPatchClearPublicKey();
    EXPECT_FALSE(
        OsPatchVerifySignature(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()), sig, sigBytes));

    // Keys that cannot be meant.
    std::vector<uint8_t> modulus = FromHex(TEST_MODULUS);
    EXPECT_FALSE(OsPatchSetPublicKey(modulus.data(), 64, 65537)); // 512 bits
    // An even exponent can't belong to an RSA key: it shares the factor 2 with p - 1 and q - 1 and
    // has no inverse.
    EXPECT_FALSE(OsPatchSetPublicKey(modulus.data(), unsigned(modulus.size()), 65536));
    // Raising to the power 1 gives the signature back unchanged, so such a key would prove
    // nothing.
    EXPECT_FALSE(OsPatchSetPublicKey(modulus.data(), unsigned(modulus.size()), 1));
}

TEST_F(OsPatchTest, BadSignatureWritesAndRunsNothing)
{
    // The added line changes the hash, so the signature of the plain image no longer fits.
    std::string changed = TEST_IMAGE + "echo tampered\n";
    EXPECT_FALSE(OsPatchWrite(changed.data(), unsigned(changed.size()), m_signature.data(),
                              unsigned(m_signature.size()), Program().c_str(), true));
    EXPECT_FALSE(PatchExists(m_dir.Posix("game/tallowin.tmp")));
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin")), "old program");
    // A first run, with nothing to clean up, leaves nothing behind either.
    EXPECT_EQ(OsPatchFinishFor(Program().c_str()), 1u);
    EXPECT_FALSE(PatchExists(m_dir.Posix("game/tallowin.tmp")));
}

TEST_F(OsPatchTest, SignedImageIsWrittenBesideTheProgramAndStarted)
{
    ASSERT_TRUE(OsPatchWrite(TEST_IMAGE.data(), unsigned(TEST_IMAGE.size()), m_signature.data(),
                             unsigned(m_signature.size()), Program().c_str(), true));
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin.tmp")), TEST_IMAGE);
    // The script names its output after its own path, so "tallowin.tmp.ran" proves that the
    // temporary copy ran and not the old program.
    ASSERT_TRUE(WaitForFile(m_dir.Posix("game/tallowin.tmp.ran")));
    // The started copy got this process's arguments and "-image".
    std::string args;
    // The shell creates the output file before echo fills it, so it may exist while still empty.
    // The newline marks a complete line.
    TestWaitUntil(
        [&] {
            args = ReadWholeFile(m_dir.Posix("game/tallowin.tmp.ran"));
            return args.find('\n') != std::string::npos;
        },
        std::chrono::milliseconds(10));
    // The newline in the search text demands that "-image" is the last argument.
    EXPECT_NE(args.find("-image\n"), std::string::npos) << args;
}

TEST_F(OsPatchTest, FileHeldByAnotherWriterIsMovedAside)
{
    m_dir.WriteFile("game/tallowin.tmp", "held");
    int held = open(m_dir.Posix("game/tallowin.tmp").c_str(), O_RDONLY);
    // A flock lock belongs to the opened file, not to the process, so it stands in the way of a
    // second open in this same process just as another program's lock would.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_TRUE(OsPatch(m_dir.Path(u"game\\tallowin.tmp").c_str(), "new", 3, 0));
    close(held);
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin.tmp")), "new");
    // The held content isn't lost: it moves to the first numbered name, 000, which frees
    // "tallowin.tmp" for the new bytes.
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin.000")), "held");
}

TEST_F(OsPatchTest, TemporaryImageWritesAndStartsTheRealProgram)
{
    m_dir.WriteFile("game/tallowin.004", TEST_IMAGE);
    // The real program's name is this one without ".004". The result is 0 for a temporary image
    // and 1 for the real program, as the clean-up test below expects.
    EXPECT_EQ(OsPatchFinishFor(m_dir.Path(u"game\\tallowin.004").c_str()), 0u);
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin")), TEST_IMAGE);
    EXPECT_TRUE(WaitForFile(m_dir.Posix("game/tallowin.ran")));
}

TEST_F(OsPatchTest, RealProgramCleansUpUpToTheFirstMissingCopy)
{
    m_dir.WriteFile("game/tallowin.tmp", "stale image");
    // Number 002 is left out on purpose: clean-up removes 000 and 001, stops at the gap and so
    // never reaches 003.
    for (const char* name : {"game/tallowin.000", "game/tallowin.001", "game/tallowin.003"})
        m_dir.WriteFile(name, "copy");
    EXPECT_EQ(OsPatchFinishFor(Program().c_str()), 1u);
    EXPECT_FALSE(PatchExists(m_dir.Posix("game/tallowin.tmp")));
    EXPECT_FALSE(PatchExists(m_dir.Posix("game/tallowin.000")));
    EXPECT_FALSE(PatchExists(m_dir.Posix("game/tallowin.001")));
    EXPECT_TRUE(PatchExists(m_dir.Posix("game/tallowin.003")));
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("game/tallowin")), "old program");
}
