// One file (about 400 lines): every group below uses the hex helpers at its top and the
// payload helpers of blowfish_test_payloads.h.
#include "codecs/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/blowfish_test_payloads.h"
#include "codecs/codec_error.h"
#include "codecs/decrypt_payload.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

using testlib::AsKey;
using testlib::Bytes;
using testlib::Contents;
using testlib::EncryptBlocks;
using testlib::Pattern;
using testlib::StreamOf;

std::uint8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    return static_cast<std::uint8_t>(c - 'A' + 10);
}

Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1])));
    }
    return out;
}

// Words as the published vectors write them: most significant byte first.
std::uint32_t ReadBE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// The published vectors write each block as two big-endian words; a payload
// block holds the same words little-endian.  Reversing each 4-byte half
// turns one layout into the other.
Bytes ReverseHalves(Bytes block) {
    for (std::size_t i = 0; i + 4 <= block.size(); i += 4) {
        std::reverse(block.begin() + static_cast<std::ptrdiff_t>(i),
                     block.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }
    return block;
}

// A payload as the writer makes it: plaintext, pad bytes, the pad count,
// encrypted.  The pad must make the whole a multiple of 8 bytes.
Bytes MakePayload(std::string_view key, const Bytes& plain, std::uint8_t pad) {
    Bytes body = plain;
    for (std::size_t i = 0; i < pad; ++i) body.push_back(static_cast<std::uint8_t>(0xA0 + i));
    body.push_back(pad);
    EXPECT_EQ(body.size() % 8, 0u) << "test payload is not whole blocks";
    const BlowfishCipher cipher(key);
    EXPECT_FALSE(cipher.HasWeakKey());
    EncryptBlocks(cipher, body);
    return body;
}

// --- The cipher against the published known answers -------------------------

struct EcbVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's 34 variable-key ECB vectors (big-endian word order), checked
// against pycryptodome and OpenSSL's BF_ecb_encrypt when this table was
// written.
constexpr EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},  // the list repeats #1 here
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Eric Young's set_key vectors: the first n bytes of kLongKey encrypt
// kKeyLengthPlain to kKeyLengthCiphers[n - 1] (checked against pycryptodome
// for n >= 4 and OpenSSL's BF_set_key for all n).
constexpr std::string_view kLongKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr std::string_view kKeyLengthPlain = "FEDCBA9876543210";
constexpr const char* kKeyLengthCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Encrypts the vector's plaintext as words and decrypts its ciphertext in
// the payload byte layout.
void ExpectKnownAnswer(const std::string& key, std::string_view plain_hex,
                       std::string_view cipher_hex) {
    const Bytes plain = FromHex(plain_hex);
    const Bytes cipher_bytes = FromHex(cipher_hex);
    const BlowfishCipher cipher(key);
    ASSERT_FALSE(cipher.HasWeakKey());

    std::uint32_t left = ReadBE32(plain.data());
    std::uint32_t right = ReadBE32(plain.data() + 4);
    cipher.EncryptBlock(left, right);
    EXPECT_EQ(left, ReadBE32(cipher_bytes.data()));
    EXPECT_EQ(right, ReadBE32(cipher_bytes.data() + 4));

    Bytes block = ReverseHalves(cipher_bytes);
    cipher.DecryptBlocks(block);
    EXPECT_EQ(block, ReverseHalves(plain));
}

TEST(BlowfishKnownAnswers, VariableKeyVectors) {
    for (const EcbVector& v : kEcbVectors) {
        SCOPED_TRACE(v.key);
        ExpectKnownAnswer(AsKey(FromHex(v.key)), v.plain, v.cipher);
    }
}

TEST(BlowfishKnownAnswers, VariableKeyLengthVectors) {
    const Bytes long_key = FromHex(kLongKey);
    for (std::size_t n = 1; n <= std::size(kKeyLengthCiphers); ++n) {
        SCOPED_TRACE(n);
        ExpectKnownAnswer(
            AsKey(Bytes(long_key.begin(), long_key.begin() + static_cast<std::ptrdiff_t>(n))),
            kKeyLengthPlain, kKeyLengthCiphers[n - 1]);
    }
}

TEST(BlowfishKnownAnswers, ZeroKeyVectorDecryptsToZerosAsPayload) {
    // 4EF997456198DD78 with each half reversed; the last decrypted byte is a
    // pad count of 0, so the payload keeps seven zero bytes.
    ByteStream payload = StreamOf(ReverseHalves(FromHex("4EF997456198DD78")));
    DecryptPayload(payload, std::string(8, '\0'));
    EXPECT_EQ(Contents<Bytes>(payload), Bytes(7, 0));
}

// Key bytes of 0x80 and more must enter the schedule unsigned; expected
// values from pycryptodome and OpenSSL.
TEST(BlowfishKnownAnswers, HighBitKeyBytes) {
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"80FFE901A5", "F06E66619DE28F0B"},
        {"FF80FF80FF80FF80", "BD4CE4885B78C581"},
        {"80", "BDA2EFC313A05B75"},
        {"E9", "97335DFD615BA4BA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ExpectKnownAnswer(AsKey(FromHex(c.key)), "0123456789ABCDEF", c.cipher);
    }
}

// --- Bulk decryption ---------------------------------------------------------

// The bulk loop runs several blocks side by side and finishes the rest one at
// a time; every count of blocks and every tail length must come out as
// single-block decryption does, with the tail untouched.
TEST(BlowfishDecryptBlocks, AgreesWithSingleBlocksForEveryCountAndTail) {
    const BlowfishCipher cipher("quail");
    ASSERT_FALSE(cipher.HasWeakKey());
    for (std::size_t blocks = 0; blocks <= 20; ++blocks) {
        for (std::size_t tail = 0; tail < 8; ++tail) {
            SCOPED_TRACE(testing::Message() << blocks << " blocks, tail " << tail);
            const Bytes input =
                Pattern(blocks * 8 + tail, static_cast<std::uint8_t>(blocks + tail));
            Bytes expected = input;
            for (std::size_t at = 0; at < blocks * 8; at += 8) {
                std::uint32_t left = ReadLE32(&expected[at]);
                std::uint32_t right = ReadLE32(&expected[at + 4]);
                cipher.DecryptBlock(left, right);
                WriteLE32(&expected[at], left);
                WriteLE32(&expected[at + 4], right);
            }
            Bytes actual = input;
            cipher.DecryptBlocks(actual);
            EXPECT_EQ(actual, expected);
        }
    }
}

// --- Key schedule ------------------------------------------------------------

// Pairs of keys that must schedule to the same cipher.

// Whether ciphers keyed with x and with y, neither of them weak, decrypt
// blocks to the same bytes.
bool DecryptAlike(std::string_view x, std::string_view y, const Bytes& blocks) {
    const BlowfishCipher a(x);
    const BlowfishCipher b(y);
    EXPECT_FALSE(a.HasWeakKey());
    EXPECT_FALSE(b.HasWeakKey());
    Bytes via_a = blocks;
    Bytes via_b = blocks;
    a.DecryptBlocks(via_a);
    b.DecryptBlocks(via_b);
    return via_a == via_b;
}

TEST(BlowfishKeySchedule, KeyBytesCycleOverThe72PArrayBytes) {
    std::string five = "k\xE9y!\x80";
    std::string five_repeated;
    while (five_repeated.size() < 72) five_repeated += five;
    five_repeated.resize(72);

    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>(0x30 + (i * 7) % 200);

    std::string two_five_seven(1, 'Q');
    for (int i = 1; i < 257; ++i) two_five_seven += static_cast<char>(i);

    const struct {
        const char* what;
        std::string key;
        std::string same_as;
    } cases[] = {
        {"5-byte key cycled", five, five_repeated},
        {"100-byte key reads its first 72 bytes", hundred, hundred.substr(0, 72)},
        {"257-byte key has effective length 1", two_five_seven, "Q"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(DecryptAlike(c.key, c.same_as, Pattern(64, 1))) << c.what;
    }
    // Guard against a schedule that ignores key bytes past some point: the
    // 72nd byte still matters.
    EXPECT_FALSE(DecryptAlike(hundred.substr(0, 72), hundred.substr(0, 71) + "~", Pattern(8, 2)));
}

TEST(BlowfishKeySchedule, EffectiveLengthZeroFails) {
    const std::string keys[] = {"", std::string(256, 'k'), std::string(512, 'k')};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key.size());
        EXPECT_THROW(BlowfishCipher{key}, ECodecError);
        ByteStream payload = StreamOf(Pattern(16, 3));
        EXPECT_THROW(DecryptPayload(payload, key), ECodecError);
    }
}

TEST(BlowfishKeySchedule, RepeatedSBoxEntryIsDetectedAnywhere) {
    BlowfishCipher::SBox distinct;
    for (std::uint32_t i = 0; i < 256; ++i)
        distinct[i] = i * 0x9E3779B9u;  // odd factor: all distinct
    EXPECT_FALSE(BlowfishCipher::HasRepeatedEntry(distinct));

    // Distinct values that all look alike to a check that hashes them by
    // their top bits after a multiplication by 0x9E3779B1: products that
    // share those bits, each times the factor's inverse modulo 2^32.
    std::uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) inverse *= 2 - 0x9E3779B1u * inverse;  // Newton's step
    ASSERT_EQ(inverse * 0x9E3779B1u, 1u);
    BlowfishCipher::SBox alike;
    for (std::uint32_t i = 0; i < 256; ++i) alike[i] = (0xFF800000u + i) * inverse;
    EXPECT_FALSE(BlowfishCipher::HasRepeatedEntry(alike));
    for (const std::size_t twin : {std::size_t{1}, std::size_t{255}}) {
        BlowfishCipher::SBox box = alike;
        box[twin] = box[0];
        EXPECT_TRUE(BlowfishCipher::HasRepeatedEntry(box));
    }

    const struct {
        std::size_t first;
        std::size_t second;
    } pairs[] = {{0, 255}, {17, 18}, {200, 3}, {128, 127}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair.first << "," << pair.second);
        BlowfishCipher::SBox box = distinct;
        box[pair.second] = box[pair.first];
        EXPECT_TRUE(BlowfishCipher::HasRepeatedEntry(box));
    }
}

// "weak50582" makes S2[29] and S2[114] both 0x733AD5D9 (found by search and
// confirmed with a separate Python key schedule checked against pycryptodome).
TEST(BlowfishKeySchedule, WeakKeyLeavesThePayloadAsItIs) {
    EXPECT_TRUE(BlowfishCipher("weak50582").HasWeakKey());
    EXPECT_FALSE(BlowfishCipher("weak50583").HasWeakKey());

    const Bytes stored = Pattern(24, 5);
    ByteStream payload = StreamOf(stored);
    DecryptPayload(payload, "weak50582");
    EXPECT_EQ(Contents<Bytes>(payload), stored);
}

// --- Payload framing -----------------------------------------------------------

TEST(BlowfishPayload, RoundTripsAndDropsThePad) {
    const struct {
        std::size_t plain_size;
        std::uint8_t pad;
    } cases[] = {
        {0, 7},              // one block of nothing but pad: empty plaintext
        {7, 0},              // the count byte alone completes the block
        {13, 2},  {100, 3},  // bulk loop plus remainder
        {5, 18},             // pad longer than two blocks is taken as it is
        {0, 255},            // largest count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plain_size << " bytes, pad " << int{c.pad});
        const Bytes plain = Pattern(c.plain_size, 9);
        ByteStream payload = StreamOf(MakePayload("quail", plain, c.pad));
        DecryptPayload(payload, "quail");
        EXPECT_EQ(Contents<Bytes>(payload), plain);
    }
}

TEST(BlowfishPayload, TrailingShortBlockStaysAndItsLastByteIsThePadCount) {
    // Two encrypted blocks, then a 17th byte that is never decrypted: as
    // stored it counts 3 pad bytes, so 13 of the 16 decrypted bytes remain.
    const Bytes plain = Pattern(16, 11);
    Bytes stored = plain;
    const BlowfishCipher cipher("quail");
    ASSERT_FALSE(cipher.HasWeakKey());
    EncryptBlocks(cipher, stored);
    stored.push_back(3);

    ByteStream payload = StreamOf(stored);
    DecryptPayload(payload, "quail");
    EXPECT_EQ(Contents<Bytes>(payload), Bytes(plain.begin(), plain.begin() + 13));
}

TEST(BlowfishPayload, PadCountBoundaries) {
    // A 17-byte payload whose raw last byte is the count: count + 1 may equal
    // the size (empty result) but not exceed it.
    const struct {
        std::uint8_t count;
        bool fails;
    } cases[] = {{16, false}, {17, true}, {255, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.count});
        Bytes stored = Pattern(16, 13);
        stored.push_back(c.count);
        ByteStream payload = StreamOf(stored);
        if (c.fails) {
            EXPECT_THROW(DecryptPayload(payload, "quail"), ECodecError);
            EXPECT_EQ(payload.Size(), 17u);
        } else {
            DecryptPayload(payload, "quail");
            EXPECT_EQ(payload.Size(), 0u);
        }
    }

    // The same through decryption: one block whose plaintext ends in 8.
    Bytes body = Pattern(7, 15);
    body.push_back(8);
    const BlowfishCipher cipher("quail");
    ASSERT_FALSE(cipher.HasWeakKey());
    EncryptBlocks(cipher, body);
    ByteStream payload = StreamOf(body);
    EXPECT_THROW(DecryptPayload(payload, "quail"), ECodecError);
    EXPECT_EQ(payload.Size(), 8u);
}

TEST(BlowfishPayload, EmptyPayloadIsLeftAloneWhateverTheKey) {
    for (const std::string key : {"quail", ""}) {
        ByteStream payload;
        EXPECT_NO_THROW(DecryptPayload(payload, key));
        EXPECT_EQ(payload.Size(), 0u);
    }
}

// --- Payloads encrypted by pycryptodome ----------------------------------------

// Written by tests/fixtures/make_blowfish_fixtures.py; see there for what each shows.
TEST(BlowfishFixtures, DecryptToTheirPlaintext) {
    using testlib::ReadBlowfishFixture;
    for (const char* name : testlib::kBlowfishFixtures) {
        SCOPED_TRACE(name);
        const std::string base = name;
        ByteStream payload = StreamOf(ReadBlowfishFixture(base + ".enc"));
        ASSERT_GT(payload.Size(), 0u);
        DecryptPayload(payload, AsKey(ReadBlowfishFixture(base + ".key")));
        EXPECT_EQ(Contents<Bytes>(payload), ReadBlowfishFixture(base + ".plain"));
    }
}

}  // namespace
}  // namespace linkdb2txt
