/*
 * Seals and opens relay packages, derives their keys and converts bytes to text forms. A package
 * starts with a readable version and epoch, so a receiver can find the epoch with epochOf before
 * it has to pick a key for open. Purpose and channel are bound in as additional data, which makes
 * a package open only under the same pair it was sealed for. The functions share no mutable state.
 * Layouts, labels and the order of joined parts are protocol, so changing them breaks the exchange
 * with the phone apps.
 */
#include "MurvoModels/RelayCrypto.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "MurvoModels/Relay.hpp"

namespace murvo::RelayCrypto {
namespace {

// Indexed by the numeric value of Purpose, so the order must match the enum. The strings go into
// additional data and key derivation; changing one makes earlier packages of that purpose
// impossible to open.
constexpr std::array<std::string_view, 6> rawValues{"state", "command", "key", "pair-request", "pair-answer", "notify"};
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Joins the parts without separators or lengths, so callers add any divider themselves.
Bytes concat(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// For Purpose::state and channel "abc" this gives the bytes of "murvo/1/state/abc". seal and open
// must build it identically.
Bytes additionalData(Purpose purpose, std::string_view channel) {
  return concat({label, rawValue(purpose), "/", channel});
}

// Standard base64 with its padding: every character from the alphabet, at most two "=" and only at the end.
bool isStrictBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t data = text.find_last_not_of('=');
  // Text made only of "=" has no last data character, so its whole length counts as padding:
  // "====" gives 4 and is refused below, while empty text gives 0 and passes.
  std::size_t padding = data == std::string_view::npos ? text.size() : text.size() - data - 1;
  if (padding > 2) return false;
  return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                     [](char c) { return base64Alphabet.find(c) != std::string_view::npos; });
}

}  // namespace

std::string_view rawValue(Purpose purpose) { return rawValues[static_cast<std::size_t>(purpose)]; }

std::optional<Purpose> purposeFrom(std::string_view raw) {
  auto it = std::find(rawValues.begin(), rawValues.end(), raw);
  if (it == rawValues.end()) return std::nullopt;
  // The position in the table is the enum value, the reverse of rawValue.
  return static_cast<Purpose>(it - rawValues.begin());
}

Bytes random(std::size_t count) { return Crypto::randomBytes(count); }

std::string newID() { return b64(random(16)); }

std::string newToken() { return b64(random(32)); }

Bytes newKey() { return random(Crypto::keySize); }

std::string b64(ByteView bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. For 16 bytes the buffer has 4
  // * 6 + 1 = 25 characters, 24 are reported as length, and dropping the two "=" leaves 22.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  out.erase(std::remove(out.begin(), out.end(), '='), out.end());
  return out;
}

// Undoes b64 by restoring the standard alphabet and the padding first. A length of 4n + 1 would
// need three "=", which the strict check refuses.
std::optional<Bytes> unb64(std::string_view text) {
  std::string standard(text);
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  while (standard.size() % 4 != 0) standard.push_back('=');
  // EVP_DecodeBlock tolerates white space around the text, so the alphabet and padding are checked
  // before it runs.
  if (!isStrictBase64(standard)) return std::nullopt;
  Bytes out(standard.size() / 4 * 3);
  if (!standard.empty()) {
    int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                 static_cast<int>(standard.size()));
    if (length < 0) return std::nullopt;
  }
  // EVP_DecodeBlock writes three bytes per group and counts padding as zero bytes, which must be
  // cut off. 22 characters become 24, decode to 18 bytes and shrink to 16. The minimum keeps the
  // iterator in range for empty text.
  std::size_t padding = static_cast<std::size_t>(
      std::count(standard.end() - std::min<std::size_t>(2, standard.size()), standard.end(), '='));
  out.resize(out.size() - padding);
  return out;
}

std::string hex(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::string hash(std::string_view text) { return hex(Crypto::sha256(toBytes(text))); }

Bytes seal(ByteView plaintext, ByteView key, std::uint32_t epoch, Purpose purpose, std::string_view channel) {
  // A fresh nonce for each package, since ChaCha20-Poly1305 must not use one twice with the same
  // key. It travels in the package because open needs it.
  Bytes nonce = random(Crypto::nonceSize);
  Bytes box = Crypto::sealChaChaPoly(key, nonce, additionalData(purpose, channel), plaintext);
  // The casts keep the low eight bits of each shift: epoch 258 becomes the bytes 0, 0, 1, 2.
  Bytes package{packageVersion, static_cast<std::uint8_t>(epoch >> 24), static_cast<std::uint8_t>(epoch >> 16),
                static_cast<std::uint8_t>(epoch >> 8), static_cast<std::uint8_t>(epoch)};
  package.insert(package.end(), nonce.begin(), nonce.end());
  package.insert(package.end(), box.begin(), box.end());
  return package;
}

Bytes open(ByteView package, ByteView key, Purpose purpose, std::string_view channel) {
  // The length check comes first, so reading the version byte and taking both subspans stay in
  // range. A sealed empty plaintext has exactly packageOverhead bytes and passes.
  if (package.size() < packageOverhead || package[0] != packageVersion) throw RelayError::badPackage();
  ByteView nonce = package.subspan(5, Crypto::nonceSize);
  ByteView box = package.subspan(5 + Crypto::nonceSize);
  std::optional<Bytes> plain;
  // A thrown CryptoError and an empty result both become badPackage, so callers handle a single
  // error.
  try {
    plain = Crypto::openChaChaPoly(key, nonce, additionalData(purpose, channel), box);
  } catch (const CryptoError&) {
    throw RelayError::badPackage();
  }
  if (!plain) throw RelayError::badPackage();
  return *plain;
}

// Reads the header only and needs no key, so a result does not show that the package can be
// opened.
std::optional<std::uint32_t> epochOf(ByteView package) {
  if (package.size() < 5 || package[0] != packageVersion) return std::nullopt;
  // Widened before shifting, because a plain byte would be promoted to signed int and a shift by
  // 24 could reach its sign bit.
  return std::uint32_t(package[1]) << 24 | std::uint32_t(package[2]) << 16 | std::uint32_t(package[3]) << 8 |
         std::uint32_t(package[4]);
}

// X25519 gives both sides the same shared secret, so each passes its own private key and the
// other's public key. Channel and purpose enter the derivation, so another purpose yields another
// key.
Bytes pairKey(const Crypto::X25519PrivateKey& mine, const Crypto::X25519PublicKey& theirs, std::string_view channel,
              Purpose purpose) {
  return Crypto::hkdfSha256(mine.sharedSecret(theirs), toBytes(channel), concat({label, rawValue(purpose)}),
                            Crypto::keySize);
}

// The word "pairing" is not a raw value of any Purpose, which keeps this derivation apart from the
// one in pairKey.
Bytes pairingKey(ByteView secret, std::string_view channel) {
  return Crypto::hkdfSha256(secret, toBytes(channel), concat({label, "pairing"}), Crypto::keySize);
}

// Hashes the bytes of "murvo/1/code" followed directly by the raw secret and returns 64 hex
// digits. Both sides must use the decoded secret, not its base64url text.
std::string pairingCode(ByteView secret) {
  Bytes input = concat({label, "code"});
  input.insert(input.end(), secret.begin(), secret.end());
  return hex(Crypto::sha256(input));
}

}  // namespace murvo::RelayCrypto
