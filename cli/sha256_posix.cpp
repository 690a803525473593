/*
 * Computes SHA-256 with libgcrypt, initialising the library once per process with secure memory
 * disabled before the first hash; if the version check fails, every later call returns false.
 */
#include <gcrypt.h>

#include <mutex>

#include "cli/sha256.h"

namespace {

// libgcrypt wants its version check before any other call, once.
bool LibraryReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        if (gcry_check_version(nullptr) == nullptr) return;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        ready = true;
    });
    return ready;
}

}  // namespace

bool Sha256(const void* data, size_t size, uint8_t digest[SHA256_SIZE]) {
    if (!LibraryReady()) return false;
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, data, size);
    return true;
}
