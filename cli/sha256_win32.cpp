// SHA-256 through the CNG API (bcrypt.dll), part of every Windows since
// Vista, so the static program needs no crypto library of its own.
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "cli/sha256.h"

namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

bool Sha256(const void* data, size_t size, uint8_t digest[SHA256_SIZE]) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!Ok(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    bool ok = false;
    DWORD object_size = 0;
    ULONG got = 0;
    if (Ok(BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                             sizeof object_size, &got, 0))) {
        std::vector<UCHAR> object(object_size);
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (Ok(BCryptCreateHash(alg, &hash, object.data(), object_size, nullptr, 0, 0))) {
            ok = true;
            const UCHAR* p = static_cast<const UCHAR*>(data);
            // BCryptHashData takes at most a ULONG at a time.
            while (ok && size > 0) {
                ULONG part = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
                ok = Ok(BCryptHashData(hash, const_cast<PUCHAR>(p), part, 0));
                p += part;
                size -= part;
            }
            ok = ok && Ok(BCryptFinishHash(hash, digest, SHA256_SIZE, 0));
            BCryptDestroyHash(hash);
        }
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}
