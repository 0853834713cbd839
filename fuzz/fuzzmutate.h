// The test build's fuzz driver's mutations (fuzzreplay.cpp): inputs made
// from the committed ones by a few random edits each, drawn from a seed, so
// that the same seed gives the same inputs on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// FNV-1a, 64 bits: names reproducers and sums a run's inputs. Safe in a
// signal handler.
uint64_t FuzzHash(const void* data, size_t bytes);

// Reads a dictionary in libFuzzer's form: a word a line, quoted, with an
// optional name before an equals sign; \\, \" and \xNN escapes; # comments.
// False with the line and what is wrong on a malformed line.
bool FuzzReadDict(const char* path, std::vector<std::vector<uint8_t>>* words, std::string* error);
bool FuzzParseDict(const std::string& text, std::vector<std::vector<uint8_t>>* words,
                   std::string* error);

// splitmix64: small, and the same sequence on every platform.
class CFuzzRandom
{
  public:
    explicit CFuzzRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Below n (n > 0).
    size_t Below(size_t n) { return size_t(Next() % n); }

  private:
    uint64_t m_state;
};

class CFuzzMutator
{
  public:
    CFuzzMutator(uint64_t seed, std::vector<std::vector<uint8_t>> inputs,
                 std::vector<std::vector<uint8_t>> dict, size_t maxBytes);
    // The next input: one of the given ones (or an empty one when none was
    // given) with one to five edits, at most maxBytes long.
    void Next(std::vector<uint8_t>* out);

  private:
    void Edit(std::vector<uint8_t>* data);
    void Insert(std::vector<uint8_t>* data, const uint8_t* bytes, size_t count);
    void Overwrite(std::vector<uint8_t>* data, const uint8_t* bytes, size_t count);

    CFuzzRandom m_random;
    std::vector<std::vector<uint8_t>> m_inputs;
    std::vector<std::vector<uint8_t>> m_dict;
    size_t m_maxBytes;
};
