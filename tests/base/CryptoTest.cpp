/*
 * Checks Crypto against published digests, MACs and ciphertexts, and against tables of text that
 * each decoder must accept or refuse. Expected binary values are written as hex and go through the
 * two small helpers, so the HMAC and AES tests also rely on hexEncode and hexDecode. Refusals show
 * up as empty optionals, which the tests check with EXPECT_FALSE. The tests share no state and can
 * run in any order.
 */
#include "base/Crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using base::Crypto;

namespace {

// A bad literal is recorded as a non-fatal failure and gives an empty string, so the calling test
// goes on without touching an empty optional.
std::string unhex(std::string_view hex) {
    auto d = Crypto::hexDecode(hex);
    EXPECT_TRUE(d.has_value()) << hex;
    return d ? d->toString() : std::string();
}

std::string hex(const base::Data& d) {
    return Crypto::hexEncode(d.view());
}

}  // namespace

TEST(CryptoTest, Sha256KnownDigests) {
    EXPECT_EQ(Crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Crypto::sha256("abc").size(), 32u);
    // Six bytes with a zero in the middle are hashed whole (a PIN of six digit bytes is hashed like this).
    EXPECT_EQ(Crypto::sha256(std::string("12\0"
                                         "456",
                                         6))
                  .size(),
              32u);
    // A hash that stopped at the zero byte would see only "12" and make both digests equal. The
    // length 6 is needed because a string built from a bare literal ends at the first zero. The
    // literal is split because "\0456" would be read as the octal escape \045 followed by 6.
    EXPECT_NE(Crypto::sha256(std::string("12\0"
                                         "456",
                                         6)),
              Crypto::sha256("12"));
}

TEST(CryptoTest, HmacSha1Rfc2202) {
    struct Case {
        std::string key, data, mac;
    };
    // The 80-byte keys are longer than SHA-1's 64-byte block, so HMAC has to hash them down before
    // use; the shorter keys are padded instead. The truncation row still expects the full 20-byte
    // MAC.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(Crypto::hmacSha1(c.key, c.data)), c.mac) << c.data;
    // An empty key is valid.
    EXPECT_EQ(hex(Crypto::hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

// NIST SP 800-38A F.2.5 / F.2.6 (CBC-AES256). The published ciphertext has no padding block: encrypting the
// four plaintext blocks with PKCS#7 gives those four blocks plus one block of padding, and decrypting the
// bare four blocks fails the padding check (the last plaintext byte is 0x10 but the block is not all 0x10).
TEST(CryptoTest, Aes256CbcNistVectorWithPkcs7) {
    const std::string key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string nist = unhex(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

    auto cipher = Crypto::aes256CbcEncrypt(key, iv, plain);
    ASSERT_TRUE(cipher);
    // The plaintext is 64 bytes, already whole blocks, so PKCS#7 adds a full block of 16: 64 + 16
    // = 80.
    ASSERT_EQ(cipher->size(), 80u);
    // In CBC a block depends only on itself and the blocks before it, so the extra padding block
    // at the end cannot change the first 64 bytes.
    EXPECT_EQ(cipher->view().substr(0, 64), nist);

    auto back = Crypto::aes256CbcDecrypt(key, iv, cipher->view());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toString(), plain);

    EXPECT_FALSE(Crypto::aes256CbcDecrypt(key, iv, nist));  // no valid padding
}

TEST(CryptoTest, Aes256CbcRejectsBadInput) {
    const std::string key(32, 'k'), iv(16, 'i');
    auto cipher = Crypto::aes256CbcEncrypt(key, iv, "hello");
    ASSERT_TRUE(cipher);
    // Five bytes of text take eleven bytes of padding to fill one block of 16.
    EXPECT_EQ(cipher->size(), 16u);
    EXPECT_EQ(Crypto::aes256CbcDecrypt(key, iv, cipher->view())->toString(), "hello");
    // Empty plaintext encrypts to one padding block and back to nothing.
    auto empty = Crypto::aes256CbcEncrypt(key, iv, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 16u);
    EXPECT_TRUE(Crypto::aes256CbcDecrypt(key, iv, empty->view())->empty());

    // Key and IV lengths must be exact. Lengths that are one off (31, 15 and 33 bytes) are
    // refused, not filled up or cut to fit.
    EXPECT_FALSE(Crypto::aes256CbcEncrypt(std::string(31, 'k'), iv, "x"));
    EXPECT_FALSE(Crypto::aes256CbcEncrypt(key, std::string(15, 'i'), "x"));
    EXPECT_FALSE(Crypto::aes256CbcDecrypt(std::string(33, 'k'), iv, cipher->view()));
    // Even empty plaintext encrypts to 16 bytes, so an empty ciphertext cannot come from the
    // encryptor.
    EXPECT_FALSE(Crypto::aes256CbcDecrypt(key, iv, ""));
    EXPECT_FALSE(Crypto::aes256CbcDecrypt(key, iv, cipher->view().substr(0, 15)));  // not whole blocks
    std::string wrongKey(32, 'K');
    auto wrong = Crypto::aes256CbcDecrypt(wrongKey, iv, cipher->view());
    // A wrong key almost always breaks the padding; if it happens to form valid padding the text differs.
    EXPECT_TRUE(!wrong || wrong->toString() != "hello");
}

TEST(CryptoTest, Base64EncodeAndStrictDecodeRfc4648) {
    // Lengths 0 to 6 cover each remainder of a division by three: "f" leaves one byte and needs
    // "==", "fo" leaves two and needs "=", "foo" needs none. The last row splits into the six-bit
    // values 62, 63, 63, 62 and so reaches both '+' and '/'.
    const std::pair<std::string, std::string> table[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xfe", 3), "+//+"},
    };
    for (const auto& [plain, encoded] : table) {
        EXPECT_EQ(Crypto::base64Encode(plain), encoded);
        auto decoded = Crypto::base64Decode(encoded);
        // A fatal check, since the next line dereferences the result.
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(decoded->toString(), plain);
        EXPECT_EQ(Crypto::base64DecodeLenient(encoded)->toString(), plain);
    }
    // The URL alphabet puts '-' and '_' where the standard one has '+' and '/'. The fourth byte,
    // 0x01, becomes "AQ" with the padding left out; the decoder takes the text with or without
    // "==".
    EXPECT_EQ(Crypto::base64UrlEncode(std::string("\xfb\xff\xfe\x01", 4)), "-__-AQ");
    EXPECT_EQ(Crypto::base64UrlDecode("-__-AQ")->toString(), std::string("\xfb\xff\xfe\x01", 4));
    EXPECT_EQ(Crypto::base64UrlDecode("-__-AQ==")->toString(), std::string("\xfb\xff\xfe\x01", 4));
}

TEST(CryptoTest, Base64DecodeStrictnessTable) {
    // The three flags stand for base64Decode, base64DecodeLenient, and the lenient decoder with
    // its second argument true. Strict is false in each row, so plain is compared only for the two
    // lenient forms; strict successes are covered by the round-trip table above.
    struct Case {
        const char* text;
        bool strict, lenient, ignoring;
        const char* plain;  // result where accepted
    };
    // A lone leftover character carries six bits, less than a byte, so no decoder accepts "Zm9vY"
    // or "Z===". When unknown characters are ignored, '-' is dropped and not read as value 62, and
    // "Zg==Zg==" yields just the "f" before the first padding.
    const Case cases[] = {
        {"Zm9vYg", false, true, true, "foob"},          // missing padding
        {"Zm9vYg=", false, true, true, "foob"},         // short padding
        {"Zm9v\r\nYmFy", false, true, true, "foobar"},  // line break
        {" Zm9v YmFy ", false, true, true, "foobar"},
        {"Zm9v*YmFy", false, false, true, "foobar"},  // unknown character
        {"Zm9v-YmFy", false, false, true, "foobar"},  // URL alphabet in the standard decoder
        {"Zm9vY", false, false, false, ""},           // a lone leftover character
        {"Zg==Zg==", false, false, true, "f"},        // data after padding
        {"Zg===", false, true, true, "f"},
        {"Z===", false, false, false, ""},
        {"Zm9v\xc3\xa9", false, false, true, "foo"},  // non-ASCII byte
    };
    for (const auto& c : cases) {
        // Names the row in each failure message, as the checks below look alike for all rows.
        SCOPED_TRACE(c.text);
        auto strict = Crypto::base64Decode(c.text);
        auto lenient = Crypto::base64DecodeLenient(c.text);
        auto ignoring = Crypto::base64DecodeLenient(c.text, true);
        EXPECT_EQ(strict.has_value(), c.strict);
        EXPECT_EQ(lenient.has_value(), c.lenient);
        EXPECT_EQ(ignoring.has_value(), c.ignoring);
        if (lenient) {
            EXPECT_EQ(lenient->toString(), c.plain);
        }
        if (ignoring) {
            EXPECT_EQ(ignoring->toString(), c.plain);
        }
    }
    // The URL decoder refuses the standard alphabet's own characters, and it does not skip spaces
    // as the lenient decoder does.
    EXPECT_FALSE(Crypto::base64UrlDecode("+/"));
    EXPECT_FALSE(Crypto::base64UrlDecode("Zm 9v"));
}

TEST(CryptoTest, HexBothCases) {
    // The length is passed because the first byte is zero; without it the string would be empty.
    EXPECT_EQ(Crypto::hexEncode(std::string("\x00\xab\xff", 3)), "00abff");
    EXPECT_EQ(Crypto::hexEncode(std::string("\x00\xab\xff", 3), true), "00ABFF");
    EXPECT_EQ(Crypto::hexDecode("00aBfF")->toString(), std::string("\x00\xab\xff", 3));
    // An odd number of digits leaves half a byte over and is refused, as are characters that are
    // not hex digits.
    EXPECT_FALSE(Crypto::hexDecode("abc"));
    EXPECT_FALSE(Crypto::hexDecode("zz"));
}

TEST(CryptoTest, RandomBytesAndUuids) {
    EXPECT_EQ(Crypto::secureRandomBytes(0).size(), 0u);
    auto a = Crypto::secureRandomBytes(32), b = Crypto::secureRandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two independent draws of 32 bytes match with a chance of 1 in 2^256, so equality would mean
    // the generator repeats itself.
    EXPECT_NE(a, b);

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string u = Crypto::uuidV4();
        ASSERT_TRUE(Crypto::isUUID(u)) << u;
        // Index 14 is the first digit of the third group, the version. Index 19 opens the fourth
        // group, where the variant bits 10xx allow only 8, 9, A or B. Generated text is upper
        // case.
        EXPECT_EQ(u[14], '4') << u;
        EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos) << u;
        EXPECT_EQ(u.find_first_of("abcdef"), std::string::npos) << u;
        seen.insert(u);
    }
    // The set drops duplicates, so 50 entries mean that all 50 values differ.
    EXPECT_EQ(seen.size(), 50u);

    // isUUID looks at the form only: lower case and a version 1 value pass.
    EXPECT_TRUE(Crypto::isUUID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    // The bad values include one of 35 characters and one of 37. Another has the right total of 36
    // but lacks the first hyphen, so a length check alone would let it through.
    for (const char* bad :
         {"", "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C-0305E82C33011",
          "3F2504E04F89-11D3-9A0C-0305E82C33011", "3F2504E0-4F89-11D3-9A0C-0305E82C330G",
          "../../../../../../../../../../../../.."}) {
        EXPECT_FALSE(Crypto::isUUID(bad)) << bad;
    }
}

TEST(CryptoTest, ConstantTimeEqual) {
    EXPECT_TRUE(Crypto::constantTimeEqual("abc", "abc"));
    EXPECT_TRUE(Crypto::constantTimeEqual("", ""));
    EXPECT_FALSE(Crypto::constantTimeEqual("abc", "abd"));
    // A string that is a prefix of the other is not equal to it.
    EXPECT_FALSE(Crypto::constantTimeEqual("abc", "ab"));
}
