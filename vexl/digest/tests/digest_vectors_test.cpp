// Digests against published test vectors, and the table and text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/hex_text.h"
#include "vexl/digest/md5.h"
#include "vexl/digest/ripemd160.h"
#include "vexl/digest/sha1.h"
#include "vexl/digest/sha2.h"
#include "vexl/digest/tiger.h"
#include "vexl/digest/whirlpool.h"

namespace {

// Turns the published lower-case vectors into the upper case that digest_hex and hex_of produce.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Writes two upper-case hex digits per byte, high nibble first, so 0x0D gives "0D".
std::string hex_of(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// MD5 cases use row digest_row_count, which row_text turns into empty text, so they go through the
// incremental MD5 calls instead.
std::string md5_text(const std::string& m) {
  md5_context c;
  md5_begin(c);
  md5_add(c, reinterpret_cast<const unsigned char*>(m.data()), m.size());
  unsigned char d[16];
  md5_finish(c, d);
  return hex_of(d, 16);
}

// Hashes through the digest table by row. The size is cast to the 32-bit length that digest_hex
// takes.
std::string row_text(const std::string& m, unsigned row) {
  return digest_hex(reinterpret_cast<const unsigned char*>(m.data()), static_cast<std::uint32_t>(m.size()), row);
}

// The 56-byte and 112-byte messages leave too little room in their last block for the padding byte
// and length, so these cases need an extra block.
const std::string abc56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string abc112 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// One million bytes run many whole blocks through each algorithm.
const std::string million_a(1000000, 'a');

struct vector_case {
  unsigned row;  // digest_row_count stands for MD5
  std::string message;
  // The expected digest is kept lower case as published and upper-cased when compared.
  const char* digest;
};

// Declared ahead so both tests below run the same list of cases.
void check_published_values();

TEST(DigestVectors, PublishedValues) { check_published_values(); }

// The same values from each slower path the SHA code has, whatever this
// processor offers (a path it cannot run falls back to the next one down).
TEST(DigestVectors, PublishedValuesOnEachShaPath) {
  for (auto path : {digest_detail::sha_path::avx2, digest_detail::sha_path::plain}) {
    // SCOPED_TRACE tags every failure in this iteration with the path name.
    SCOPED_TRACE(path == digest_detail::sha_path::avx2 ? "AVX2 build" : "baseline build");
    digest_detail::cap_sha_path(path);
    check_published_values();
  }
  // Resets the cap so the setting made in this test does not carry into later tests.
  digest_detail::cap_sha_path(digest_detail::sha_path::extensions);
}

void check_published_values() {
  const unsigned md5 = digest_row_count;
  const std::vector<vector_case> cases = {
      {md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {md5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {digest_sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {digest_sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {digest_sha1, abc56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {digest_sha1, million_a, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {digest_sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {digest_sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {digest_sha256, abc56, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {digest_sha256, million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {digest_sha512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {digest_sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {digest_sha512, abc112,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      {digest_ripemd160, "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {digest_ripemd160, "a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {digest_ripemd160, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {digest_ripemd160, "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {digest_ripemd160, abc56, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {digest_ripemd160, million_a, "52783243c1697bdbe16d37f97f68f08325dc1528"},
      {digest_tiger, "", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
      {digest_tiger, "abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
      {digest_tiger, "Tiger", "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
      {digest_whirlpool, "",
       "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3"},
      {digest_whirlpool, "a",
       "8aca2602792aec6f11a67206531fb7d7f0dff59413145e6973c45001d0087b42d11bc645413aeff63a42391a39145a591a92200d560195e53b478584fdae231a"},
      {digest_whirlpool, "abc",
       "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
  };
  for (const auto& c : cases) {
    // Every row except MD5 goes through digest_hex.
    const std::string got = c.row == md5 ? md5_text(c.message) : row_text(c.message, c.row);
    EXPECT_EQ(got, upper(c.digest)) << "row " << c.row << " message length " << c.message.size();
  }
}

TEST(DigestVectors, TigerEmptyMessageWordsAreLeastSignificantByteFirst) {
  // The first 16 digits are the first state word written least significant byte first.
  EXPECT_EQ(row_text("", digest_tiger).substr(0, 16), "3293AC630C13F024");
}

TEST(DigestText, LengthsAreFixedAndUpperCase) {
  // Each width is twice the digest's byte count: 40 digits for 20 bytes, 48 for 24, 64 for 32 and
  // 128 for 64.
  const unsigned expected[digest_row_count] = {40, 64, 128, 40, 48, 128};
  for (unsigned row = 0; row < digest_row_count; ++row) {
    const std::string text = row_text("some data", row);
    EXPECT_EQ(text.size(), expected[row]) << "row " << row;
    // Only 0-9 and A-F pass, so any lower-case digit fails.
    for (char c : text) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << text;
  }
}

// The texts are built from the shared 2-digit ring, which holds 26 texts
// and wraps: a 64-byte digest must come out whole wherever the ring's
// cursor stands when it starts.
TEST(DigestText, WholeWhereverTheHexRingStands) {
  const std::string whirlpool_abc = upper(
      "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5");
  // The calls add up across iterations, so the digest starts from many ring positions. Single
  // iterations advance the ring by up to 29 texts, more than one turn.
  for (int cursor = 0; cursor < 30; ++cursor) {
    for (int i = 0; i < cursor; ++i) hex_text_8(0x5A, 2);
    EXPECT_EQ(row_text("abc", digest_whirlpool), whirlpool_abc) << "after " << cursor << " texts";
  }
}

// digest_row_count is one past the last row, and such a row yields empty text rather than a
// digest.
TEST(DigestText, OutOfRangeRowGivesEmptyText) { EXPECT_EQ(row_text("abc", digest_row_count), ""); }

TEST(Md5Words, MatchTheTwoHalvesOfTheText) {
  const unsigned char abc[] = {'a', 'b', 'c'};
  std::uint64_t words[2];
  // The 16 digest bytes are packed big-endian into two words, which read as the two 16-digit
  // halves of the "abc" text.
  md5_digest(abc, 3, words);
  EXPECT_EQ(words[0], 0x900150983CD24FB0ull);  // first digest byte 0x90 on top
  EXPECT_EQ(words[1], 0xD6963F7D28E17F72ull);
}

TEST(Sha2Context, BeginAcceptsBytesOrBitsOnly) {
  sha2_context c;
  // Lengths that are neither 32/256 nor 512 are refused with 1, and the one-shot sha2 refuses 224
  // the same way.
  EXPECT_EQ(sha2_begin(c, 384), 1);
  EXPECT_EQ(sha2_begin(c, 28), 1);
  EXPECT_EQ(sha2_begin(c, 48), 1);
  unsigned char out[64];
  EXPECT_EQ(sha2(out, nullptr, 0, 224), 1);
  for (unsigned length : {32u, 256u}) {
    ASSERT_EQ(sha2_begin(c, length), 0);
    EXPECT_EQ(c.digest_length, 32u);
    // Finishing straight after begin hashes the empty message, so the byte and bit spellings must
    // both give the empty SHA-256.
    sha2_finish(c, out);
    EXPECT_EQ(hex_of(out, 32), upper("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  }
  ASSERT_EQ(sha2_begin(c, 512), 0);
  // 512 is accepted and selects a 64-byte digest.
  EXPECT_EQ(c.digest_length, 64u);
}

// Feeding the same bytes in pieces of every size gives the one-shot digest.
TEST(DigestIncremental, AnySplitGivesTheSameDigest) {
  std::vector<unsigned char> data(1000);
  // The bytes cycle mod 256: byte 0 is 3, byte 1 is 10, and byte 37 is 262 mod 256 = 6.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  const auto n = static_cast<std::uint32_t>(data.size());
  // One 64-byte slot per table row, enough for the longest digest.
  unsigned char whole[6][64];
  for (unsigned row = 0; row < digest_row_count; ++row) digest_table[row].one_shot(whole[row], data.data(), n);
  std::uint64_t md5_whole[2];
  md5_digest(data.data(), n, md5_whole);

  // Piece sizes straddle the 64- and 128-byte blocks. With 64, there are 15 full pieces and then
  // 40 bytes, and 999 leaves a one-byte last piece.
  for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 128u, 129u, 999u}) {
    md5_context m;
    sha1_context s1;
    sha2_context s256, s512;
    ripemd160_context r;
    tiger_context t;
    whirlpool_context w;
    md5_begin(m);
    sha1_begin(s1);
    sha2_begin(s256, 256);
    sha2_begin(s512, 512);
    ripemd160_begin(r);
    tiger_begin(t);
    whirlpool_begin(w);
    for (std::size_t at = 0; at < data.size(); at += piece) {
      // The last piece is clipped to what remains.
      const std::size_t k = std::min(piece, data.size() - at);
      md5_add(m, data.data() + at, k);
      sha1_add(s1, data.data() + at, k);
      sha2_add(s256, data.data() + at, k);
      sha2_add(s512, data.data() + at, k);
      ripemd160_add(r, data.data() + at, k);
      tiger_add(t, data.data() + at, k);
      whirlpool_add(w, data.data() + at, k);
    }
    unsigned char out[64];
    md5_finish(m, out);
    unsigned char expected_md5[16];
    // Unpacks the MD5 words big-endian: byte 0 is the top byte of words[0] (shift 56), and byte 9
    // is bits 48..55 of words[1].
    for (int i = 0; i < 16; ++i)
      expected_md5[i] = static_cast<unsigned char>(md5_whole[i / 8] >> (56 - 8 * (i % 8)));
    EXPECT_EQ(hex_of(out, 16), hex_of(expected_md5, 16)) << piece;
    sha1_finish(s1, out);
    EXPECT_EQ(hex_of(out, 20), hex_of(whole[digest_sha1], 20)) << piece;
    sha2_finish(s256, out);
    EXPECT_EQ(hex_of(out, 32), hex_of(whole[digest_sha256], 32)) << piece;
    sha2_finish(s512, out);
    EXPECT_EQ(hex_of(out, 64), hex_of(whole[digest_sha512], 64)) << piece;
    ripemd160_finish(r, out);
    EXPECT_EQ(hex_of(out, 20), hex_of(whole[digest_ripemd160], 20)) << piece;
    tiger_finish(t, out);
    EXPECT_EQ(hex_of(out, 24), hex_of(whole[digest_tiger], 24)) << piece;
    whirlpool_finish(w, out);
    EXPECT_EQ(hex_of(out, 64), hex_of(whole[digest_whirlpool], 64)) << piece;
  }
}

TEST(DigestFinish, Md5AndRipemdClearTheContext) {
  md5_context m;
  md5_begin(m);
  md5_add(m, reinterpret_cast<const unsigned char*>("abc"), 3);
  unsigned char out[20];
  md5_finish(m, out);
  // After finish, all four MD5 state words and the length are zero. For RIPEMD-160, the first and
  // last state words are checked.
  EXPECT_EQ(m.state[0] | m.state[1] | m.state[2] | m.state[3], 0u);
  EXPECT_EQ(m.length, 0u);
  ripemd160_context r;
  ripemd160_begin(r);
  ripemd160_add(r, reinterpret_cast<const unsigned char*>("abc"), 3);
  ripemd160_finish(r, out);
  EXPECT_EQ(r.state[0] | r.state[4], 0u);
}

}  // namespace
