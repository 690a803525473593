/*
 * Formats the platform SHA-256 digest as lowercase hex, high nibble first, and returns an empty
 * string when hashing fails.
 */
#include "cli/sha256.h"

std::string Sha256Hex(const void* data, size_t size) {
    uint8_t digest[SHA256_SIZE];
    if (!Sha256(data, size, digest)) return "";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_SIZE);
    for (uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}
