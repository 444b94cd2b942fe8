#pragma once
// The relay's end-to-end sealing: identifiers and tokens, text forms of bytes, packages and key derivation.
// The phone apps implement the same operations; both sides must agree byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MurvoModels/Crypto.hpp"

namespace murvo::RelayCrypto {

// What a package protects; the raw value enters the additional data and the key derivation.
enum class Purpose { state, command, key, pairRequest, pairAnswer, notify };
std::string_view rawValue(Purpose purpose);
std::optional<Purpose> purposeFrom(std::string_view raw);

// Protocol constant shared with the phone apps: in front of the purpose in additional data and key info,
// and in front of "code" in the pairing code.
inline constexpr std::string_view label = "murvo/1/";
inline constexpr std::uint8_t packageVersion = 1;
// Version byte, epoch, nonce and tag around the ciphertext.
inline constexpr std::size_t packageOverhead = 1 + 4 + Crypto::nonceSize + Crypto::tagSize;

Bytes random(std::size_t count);
// 16 random bytes as base64url: 22 characters.
std::string newID();
// 32 random bytes as base64url: 43 characters.
std::string newToken();
// A fresh 256-bit symmetric key.
Bytes newKey();

// base64url without padding.
std::string b64(ByteView bytes);
// Strict decoding: padding optional, the standard alphabet accepted too, nothing else (no white space).
std::optional<Bytes> unb64(std::string_view text);
// Lower-case hexadecimal, two digits per byte.
std::string hex(ByteView bytes);
// hex of the SHA-256 of the text's bytes.
std::string hash(std::string_view text);

// Version 1, the epoch big-endian, then nonce, ciphertext and tag. Throws CryptoError for a bad key.
Bytes seal(ByteView plaintext, ByteView key, std::uint32_t epoch, Purpose purpose, std::string_view channel);
// Throws RelayError::badPackage for every failure; the epoch is not looked at.
Bytes open(ByteView package, ByteView key, Purpose purpose, std::string_view channel);
// The epoch of a package that has at least 5 bytes and version 1.
std::optional<std::uint32_t> epochOf(ByteView package);

// Key shared by one machine and one phone for one purpose. Throws CryptoError when the agreement fails.
Bytes pairKey(const Crypto::X25519PrivateKey& mine, const Crypto::X25519PublicKey& theirs, std::string_view channel,
              Purpose purpose);
// Key of the pair-request package, derived from the secret of the pairing link.
Bytes pairingKey(ByteView secret, std::string_view channel);
// SHA-256 of the label, "code" and the secret, in hex: what the relay sees instead of the secret.
std::string pairingCode(ByteView secret);

}  // namespace murvo::RelayCrypto
