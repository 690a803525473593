// SHA-256 from the platform's crypto library (libgcrypt on Linux, the CNG
// API on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SHA256_SIZE = 32;

// false when the library could not compute it.
bool Sha256(const void* data, size_t size, uint8_t digest[SHA256_SIZE]);

// The digest as 64 lowercase hex digits, as sha256sum prints it; "" when the
// library failed.
std::string Sha256Hex(const void* data, size_t size);
