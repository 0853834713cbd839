// Self-patch: the client replaces its own program file while it runs.
//
// The running client writes a new image beside the program as "<name>.tmp"
// (or "<name>.000" to "<name>.999" when that is in use), starts it and
// ends. The started copy sees from its extension that it is a temporary
// image, writes itself over the real program file ("<name>", no extension),
// starts that and ends; the real program, when it starts, empties the
// temporary image and deletes the numbered copies. A per-user lock file
// ("TL-Mutex-OsPatch" in the runtime folder) orders the steps of the
// consecutive processes: each waits until the one that started it has
// ended.
//
// A downloaded image is never started unless its detached signature
// (RSASSA-PKCS1-v1_5 with SHA-256) verifies against the public key set with
// OsPatchSetPublicKey; without a key, or with a signature that fails, the
// update is reported as available and the client goes on.
#pragma once

#include <cstdint>

// The key that signs program images: the modulus as big-endian bytes and
// the public exponent. False (key unchanged) for a modulus below 1024 bits
// or an even or too small exponent. There is no key until one is set.
bool OsPatchSetPublicKey(const uint8_t* modulus, unsigned modulusBytes, uint32_t exponent);
void OsPatchClearPublicKey();

// True when signature (as many big-endian bytes as the modulus) signs the
// image's SHA-256 digest under the key.
bool OsPatchVerifySignature(const void* image, unsigned bytes, const uint8_t* signature,
                            unsigned signatureBytes);

// Writes a signed image (size 0: nothing to write) beside the target (or
// the program itself when the target names no existing file), starts it
// with the current arguments, and " -image" when asked, and returns true:
// the caller then ends the process. Returns false, having started nothing,
// when the signature does not verify ("update available" is logged).
// Unwritable and unstartable images are fatal.
bool OsPatchWrite(const void* bytes, unsigned size, const uint8_t* signature,
                  unsigned signatureBytes, const char16_t* target, bool image);

// At start-up: 0 when this process was a temporary image and has started
// the real program (the caller ends at once); 1 to continue the start-up.
unsigned OsPatchFinish();
// The same for the program at the given path (tests).
unsigned OsPatchFinishFor(const char16_t* programPath);

// Writes the whole file (truncating a longer one), moving a file in use
// aside to the first free numbered copy and waiting up to waitMs while
// another process holds it. True when every byte was written.
bool OsPatch(const char16_t* path, const void* bytes, unsigned size, unsigned waitMs);

// Releases the self-patch lock (normally held until the process ends).
void OsPatchReleaseLock();
