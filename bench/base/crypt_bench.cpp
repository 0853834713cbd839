// SHA-1, SHA-256 and RC4 throughput and big-integer modular exponentiation
// against OpenSSL on the same inputs. Build without the sanitizers for real
// numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
//   --benchmark_filter=Crypt
#define OPENSSL_SUPPRESS_DEPRECATED // the one-call RC4 and hash entry points
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "base/crypt/cryptrc4.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <random>
#include <vector>

namespace {

// The fixed seed makes the content depend on the size alone, so the two sides of a comparison hash
// or encrypt identical bytes.
std::vector<uint8_t> Data(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    std::mt19937 rng(1);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    return data;
}

// Called after the timed loop, when iterations() holds the final count. The product is taken in 64
// bits, as many passes over a 64 MiB buffer exceed 32 bits.
void SetBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Crypt_Sha1(benchmark::State& state)
{
    const std::vector<uint8_t> data = Data(size_t(state.range(0)));
    CryptSha1Digest digest;
    for (auto _ : state) {
        // The length parameter gets an unsigned, so the size is narrowed. The largest registered
        // input, 64 << 20 = 67,108,864 bytes, fits.
        CryptHash(CRYPT_SHA1, &digest, unsigned(data.size()), data.data());
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, data.size());
}

void BM_Crypt_Sha1_OpenSsl(benchmark::State& state)
{
    const std::vector<uint8_t> data = Data(size_t(state.range(0)));
    uint8_t digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(data.data(), data.size(), digest);
        // Marks the digest as used, so the compiler cannot drop the hash as a result nobody reads.
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, data.size());
}

void BM_Crypt_Sha256(benchmark::State& state)
{
    const std::vector<uint8_t> data = Data(size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        CryptHash(CRYPT_SHA256, digest, unsigned(data.size()), data.data());
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, data.size());
}

void BM_Crypt_Sha256_OpenSsl(benchmark::State& state)
{
    const std::vector<uint8_t> data = Data(size_t(state.range(0)));
    uint8_t digest[SHA256_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA256(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, data.size());
}

// Encrypts the buffer in place, so each iteration works on the output of the one before. That does
// not disturb the timing, since RC4 does the same work per byte whatever the data. The key is set
// up once before the loop, and only the stream itself is timed.
void BM_Crypt_Rc4(benchmark::State& state)
{
    std::vector<uint8_t> data = Data(size_t(state.range(0)));
    const uint8_t key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    CryptRc4 rc4;
    CryptRc4Init(&rc4, key, sizeof(key));
    for (auto _ : state) {
        CryptRc4Process(&rc4, data.data(), data.data(), data.size());
        // Makes the compiler assume that memory is read here, so the bytes written in place count
        // as used.
        benchmark::ClobberMemory();
    }
    SetBytes(state, data.size());
}

void BM_Crypt_Rc4_OpenSsl(benchmark::State& state)
{
    std::vector<uint8_t> data = Data(size_t(state.range(0)));
    const uint8_t key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    RC4_KEY rc4;
    RC4_set_key(&rc4, sizeof(key), key);
    for (auto _ : state) {
        // OpenSSL takes the length first, then input and output. Both are the same buffer, to
        // match the in-place run above.
        RC4(&rc4, data.size(), data.data(), data.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, data.size());
}

// base ^ exponent mod modulus with every operand of the given bit length
// and an odd modulus, as in a key exchange.
struct ModExpInputs
{
    // Operands are stored least significant byte first, so back() is the top byte and [0] the
    // lowest.
    std::vector<uint8_t> base, exponent, modulus;
    explicit ModExpInputs(unsigned bits)
    {
        // Seeded by the size, so both libraries get the same three operands for a given bit
        // length.
        std::mt19937 rng(bits);
        for (std::vector<uint8_t>* v : {&base, &exponent, &modulus}) {
            // 512 bits give 64 bytes. The bit count must be a non-zero multiple of 8: below 8 the
            // vector would be empty and back() invalid.
            v->resize(bits / 8);
            for (uint8_t& b : *v)
                b = uint8_t(rng());
            // Setting the top bit gives the number its full length. Otherwise a random leading
            // zero would shorten the exponent and the work.
            v->back() |= 0x80;
        }
        modulus[0] |= 1;
        // For 512 bits the base is then below 2^511, while the modulus, with its top bit set, is
        // above it.
        base.back() &= 0x7f; // below the modulus
    }
};

void BM_Crypt_ModExp(benchmark::State& state)
{
    const ModExpInputs in(unsigned(state.range(0)));
    Bignum base, exponent, modulus, result;
    BignumFromBytes(&base, unsigned(in.base.size()), in.base.data());
    BignumFromBytes(&exponent, unsigned(in.exponent.size()), in.exponent.data());
    BignumFromBytes(&modulus, unsigned(in.modulus.size()), in.modulus.data());
    BignumInit(&result);
    // Conversion from bytes and the setup of the result stay outside the loop, so the time is that
    // of the exponentiation alone.
    for (auto _ : state) {
        BignumModExp(&result, base, exponent, modulus);
        benchmark::DoNotOptimize(result.m_data);
    }
    for (Bignum* n : {&base, &exponent, &modulus, &result})
        BignumDestroy(n);
}

void BM_Crypt_ModExp_OpenSsl(benchmark::State& state)
{
    const ModExpInputs in(unsigned(state.range(0)));
    // With a null third argument OpenSSL allocates the number, which this function then owns and
    // frees at the end.
    BIGNUM* base = BN_lebin2bn(in.base.data(), int(in.base.size()), nullptr);
    BIGNUM* exponent = BN_lebin2bn(in.exponent.data(), int(in.exponent.size()), nullptr);
    BIGNUM* modulus = BN_lebin2bn(in.modulus.data(), int(in.modulus.size()), nullptr);
    BIGNUM* result = BN_new();
    // Holds the temporaries of the exponentiation. One context serves all iterations.
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(result, base, exponent, modulus, ctx);
        benchmark::DoNotOptimize(result);
    }
    BN_CTX_free(ctx);
    for (BIGNUM* n : {base, exponent, modulus, result})
        BN_free(n);
}

} // namespace

// The argument is the message size in bytes. At 64 bytes the fixed cost per call shows: the
// padding no longer fits, so SHA-1 and SHA-256 process two 64-byte blocks for one block of data.
BENCHMARK(BM_Crypt_Sha1)->Arg(64)->Arg(64 << 10)->Arg(64 << 20);
BENCHMARK(BM_Crypt_Sha1_OpenSsl)->Arg(64)->Arg(64 << 10)->Arg(64 << 20);
BENCHMARK(BM_Crypt_Sha256)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_Crypt_Sha256_OpenSsl)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_Crypt_Rc4)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_Crypt_Rc4_OpenSsl)->Arg(64)->Arg(64 << 10);
// Here the argument is the operand length in bits, not a byte count.
BENCHMARK(BM_Crypt_ModExp)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crypt_ModExp_OpenSsl)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
