/*
 * Wraps OpenSSL's EVP calls in functions that take and return plain bytes. Keys are held as raw
 * 32-byte strings, and each operation builds the library objects it needs, which smart pointers
 * free again on return or throw, so nothing is shared between calls. Library failures and wrong
 * sizes leave as CryptoError by way of the two require helpers. Sealing and opening share one
 * path: chachaContext checks and loads key and nonce, process feeds the data, and the caller
 * finishes with the tag.
 */
#include "MurvoModels/Crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace murvo {

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string toText(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

namespace Crypto {
namespace {

// The deleters let unique_ptr release each OpenSSL object with its own free function, so a failed
// require halfway through a method leaks nothing.
struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PKeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void require(bool ok, const char* what) {
  if (!ok) throw CryptoError(what);
}

void requireSize(ByteView data, std::size_t size, const char* what) {
  if (data.size() != size) throw CryptoError(what);
}

PKey privatePKey(const Bytes& raw) {
  PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
  require(key != nullptr, "X25519 private key rejected");
  return key;
}

PKey publicPKey(const Bytes& raw) {
  PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
  require(key != nullptr, "X25519 public key rejected");
  return key;
}

// The sizes are checked first because EVP_CipherInit_ex takes key and nonce as bare pointers
// without a length; a shorter buffer would be read past its end.
CipherCtx chachaContext(ByteView key, ByteView nonce, bool encrypt) {
  requireSize(key, keySize, "ChaCha20-Poly1305 key must be 32 bytes");
  requireSize(nonce, nonceSize, "ChaCha20-Poly1305 nonce must be 12 bytes");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  require(ctx != nullptr, "cipher context");
  require(
      EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) == 1,
      "ChaCha20-Poly1305 set-up failed");
  return ctx;
}

// Feeds the additional data and the message; returns the processed bytes.
Bytes process(EVP_CIPHER_CTX* ctx, ByteView aad, ByteView input) {
  int length = 0;
  // A null output pointer is what marks this input as additional data: authenticated, not
  // encrypted. It has to go in before the message.
  if (!aad.empty())
    require(EVP_CipherUpdate(ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1, "AAD");
  // ChaCha20 is a stream cipher, so the output is as long as the input. An empty message skips the
  // update, as an empty vector's data may be null, and null output would mean additional data.
  Bytes output(input.size());
  if (!input.empty())
    require(EVP_CipherUpdate(ctx, output.data(), &length, input.data(), static_cast<int>(input.size())) == 1,
            "ChaCha20-Poly1305 update failed");
  return output;
}

}  // namespace

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
  // filled. A count of zero never enters it.
  while (filled < count) {
    ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before it delivered anything; `filled` is unchanged and the
      // same request is made again.
      if (errno == EINTR) continue;
      throw CryptoError("system random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

Bytes sha256(ByteView data) {
  Bytes digest(32);
  unsigned int length = 0;
  require(EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1, "SHA-256 failed");
  return digest;
}

// Extract and expand run in one derive call, the default mode of OpenSSL's HKDF. SHA-256 limits
// the output to 255 blocks of 32 bytes, so a `length` above 8160 ends in CryptoError.
Bytes hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  require(kdf != nullptr, "HKDF unavailable");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  require(ctx != nullptr, "HKDF context");
  char digest[] = "SHA256";
  // The parameters only point at the caller's bytes and at `digest`, so these must outlive the
  // derive call. The cast is there because the constructor wants a mutable pointer.
  auto octets = [](const char* name, ByteView data) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(data.data()), data.size());
  };
  std::vector<OSSL_PARAM> params{OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                                 octets(OSSL_KDF_PARAM_KEY, inputKey)};
  // An empty salt means the RFC's default (zeros), which is also the library's when none is set.
  if (!salt.empty()) params.push_back(octets(OSSL_KDF_PARAM_SALT, salt));
  if (!info.empty()) params.push_back(octets(OSSL_KDF_PARAM_INFO, info));
  // The list carries no count; OpenSSL reads up to this end marker, so it must stay last.
  params.push_back(OSSL_PARAM_construct_end());
  Bytes out(length);
  require(EVP_KDF_derive(ctx.get(), out.data(), out.size(), params.data()) == 1, "HKDF failed");
  return out;
}

// The bytes are copied, so the view may end afterwards. A wrong size throws out of the
// constructor, hence an existing key always holds 32 bytes.
X25519PublicKey::X25519PublicKey(ByteView raw) : raw_(raw.begin(), raw.end()) {
  requireSize(raw, keySize, "X25519 public key must be 32 bytes");
}

X25519PrivateKey::X25519PrivateKey(ByteView raw) : raw_(raw.begin(), raw.end()) {
  requireSize(raw, keySize, "X25519 private key must be 32 bytes");
}

// Any 32 random bytes serve as a private key, since X25519 fixes the special bits itself when the
// key is used.
X25519PrivateKey X25519PrivateKey::generate() { return X25519PrivateKey(randomBytes(keySize)); }

X25519PublicKey X25519PrivateKey::publicKey() const {
  PKey key = privatePKey(raw_);
  Bytes out(keySize);
  // `length` goes in as the room available and comes back as the bytes written.
  std::size_t length = out.size();
  require(EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) == 1 && length == keySize,
          "X25519 public key derivation failed");
  return X25519PublicKey(out);
}

Bytes X25519PrivateKey::sharedSecret(const X25519PublicKey& theirs) const {
  PKey mine = privatePKey(raw_);
  PKey peer = publicPKey(theirs.raw());
  PKeyCtx ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
  require(ctx != nullptr, "X25519 context");
  require(EVP_PKEY_derive_init(ctx.get()) == 1, "X25519 derive");
  require(EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1, "X25519 peer key rejected");
  Bytes secret(keySize);
  std::size_t length = secret.size();
  require(EVP_PKEY_derive(ctx.get(), secret.data(), &length) == 1 && length == keySize, "X25519 agreement failed");
  return secret;
}

Bytes sealChaChaPoly(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext) {
  CipherCtx ctx = chachaContext(key, nonce, true);
  Bytes out = process(ctx.get(), aad, plaintext);
  std::uint8_t rest[16];
  // Finalizing writes no further ciphertext here but completes the tag, which can only be fetched
  // after it. With the tag appended, 5 bytes of plaintext give 21 bytes.
  int length = 0;
  require(EVP_EncryptFinal_ex(ctx.get(), rest, &length) == 1, "ChaCha20-Poly1305 final failed");
  std::uint8_t tag[tagSize];
  require(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, tagSize, tag) == 1, "ChaCha20-Poly1305 tag");
  out.insert(out.end(), tag, tag + tagSize);
  return out;
}

std::optional<Bytes> openChaChaPoly(ByteView key, ByteView nonce, ByteView aad, ByteView sealed) {
  CipherCtx ctx = chachaContext(key, nonce, false);
  // Too short to hold even a tag, which counts as failed authentication. Exactly 16 bytes go on
  // and can open to an empty plaintext.
  if (sealed.size() < tagSize) return std::nullopt;
  ByteView ciphertext = sealed.first(sealed.size() - tagSize);
  ByteView tag = sealed.last(tagSize);
  Bytes out = process(ctx.get(), aad, ciphertext);
  // The expected tag must be set before the final call, which compares it. Until then `out` is
  // unauthenticated and must not be handed out.
  require(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tagSize, const_cast<std::uint8_t*>(tag.data())) == 1,
          "ChaCha20-Poly1305 tag");
  std::uint8_t rest[16];
  int length = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), rest, &length) != 1) return std::nullopt;
  return out;
}

}  // namespace Crypto
}  // namespace murvo
