/*
 * Checks that Sha256Hex returns the lowercase hex SHA-256 of exactly the bytes it is given. The
 * inputs are standard test vectors, a million-byte message that spans many blocks, and short
 * binary inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/sha256.h"

// The FIPS 180-2 examples and the empty message.
TEST(Sha256, KnownVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The size is passed explicitly, so the empty string hashes zero bytes and the long input
    // hashes all 1000000 of them.
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.message.data(), c.message.size()), c.digest) << c.message.size();
}

// Zero bytes are data, not an end of text.
TEST(Sha256, BinaryBytes) {
    const unsigned char bytes[] = {0x00, 0xFF, 0x00};
    // Hashing 1 byte and then 3 bytes of the same array shows that the count decides the length,
    // and that 0x00 does not end the input.
    EXPECT_EQ(Sha256Hex(bytes, 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
    EXPECT_EQ(Sha256Hex(bytes, 3), "2c8d07cd986f58eb210bd800133d6645c7340c59865377c8ea431cebca0b3113");
}
