// libcrypto, opened at the first cryptographic operation. Only the phone link encrypts, and it is off for most
// users: linking libcrypto would map it and relocate it at every start of the application, before its first window.
// These definitions stand in for the functions the phone link calls and forward each to libcrypto.so.3; without it
// they report the failure their callers handle.
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "Base/LazyLibrary.hpp"

namespace {
// One library object serves all the forwards below. With constinit the compiler rejects any
// initialisation that would need code at startup, so defining it costs nothing at launch and it is
// ready even for a call made while other globals are still being constructed. The number in the
// file name is the library's binary interface version: the declarations compiled in here come from
// the OpenSSL headers and have to describe that same interface, so the name and the headers must
// change together.
constinit murvo::LazyLibrary libcrypto("libcrypto.so.3");
}  // namespace

// Saves repeating the library in every line. Parameters and Arguments are passed in their own
// parentheses, which keeps their commas inside one macro argument; the arguments must repeat the
// parameter names in the same order. Result and Parameters have to agree with the OpenSSL header,
// since the callers are compiled against that declaration. The last argument is what a caller
// receives when libcrypto cannot be used; functions without a result pass void() there.
#define MURVO_CRYPTO_FORWARD(Result, name, Parameters, Arguments, failure) \
  MURVO_LAZY_FORWARD(libcrypto, Result, name, Parameters, Arguments, failure)

// Each failure value follows the convention of its function, so callers need no separate check for
// a missing library: null for pointers, 0 for calls that return 1 on success, and -1 for the two
// base64 block functions, where 0 can be the length for empty input. For example, without the
// library EVP_CIPHER_CTX_new gives null and EVP_CipherUpdate gives 0. A further libcrypto function
// used by the phone link needs its own line here, as the application is not linked against the
// library.
MURVO_CRYPTO_FORWARD(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), (), nullptr)
MURVO_CRYPTO_FORWARD(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * context), (context), void())
MURVO_CRYPTO_FORWARD(int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * context, int type, int argument, void* pointer),
                     (context, type, argument, pointer), 0)
MURVO_CRYPTO_FORWARD(int, EVP_CipherInit_ex,
                     (EVP_CIPHER_CTX * context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                      const unsigned char* iv, int encrypt),
                     (context, cipher, engine, key, iv, encrypt), 0)
MURVO_CRYPTO_FORWARD(int, EVP_CipherUpdate,
                     (EVP_CIPHER_CTX * context, unsigned char* out, int* outLength, const unsigned char* in,
                      int inLength),
                     (context, out, outLength, in, inLength), 0)
MURVO_CRYPTO_FORWARD(int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * context, unsigned char* out, int* outLength),
                     (context, out, outLength), 0)
MURVO_CRYPTO_FORWARD(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * context, unsigned char* out, int* outLength),
                     (context, out, outLength), 0)
MURVO_CRYPTO_FORWARD(const EVP_CIPHER*, EVP_chacha20_poly1305, (void), (), nullptr)
MURVO_CRYPTO_FORWARD(const EVP_MD*, EVP_sha256, (void), (), nullptr)
MURVO_CRYPTO_FORWARD(int, EVP_Digest,
                     (const void* data, size_t count, unsigned char* digest, unsigned int* size, const EVP_MD* type,
                      ENGINE* engine),
                     (data, count, digest, size, type, engine), 0)
MURVO_CRYPTO_FORWARD(int, EVP_EncodeBlock, (unsigned char* to, const unsigned char* from, int length),
                     (to, from, length), -1)
MURVO_CRYPTO_FORWARD(int, EVP_DecodeBlock, (unsigned char* to, const unsigned char* from, int length),
                     (to, from, length), -1)
MURVO_CRYPTO_FORWARD(EVP_KDF*, EVP_KDF_fetch, (OSSL_LIB_CTX * library, const char* algorithm, const char* properties),
                     (library, algorithm, properties), nullptr)
MURVO_CRYPTO_FORWARD(void, EVP_KDF_free, (EVP_KDF * kdf), (kdf), void())
MURVO_CRYPTO_FORWARD(EVP_KDF_CTX*, EVP_KDF_CTX_new, (EVP_KDF * kdf), (kdf), nullptr)
MURVO_CRYPTO_FORWARD(void, EVP_KDF_CTX_free, (EVP_KDF_CTX * context), (context), void())
MURVO_CRYPTO_FORWARD(int, EVP_KDF_derive,
                     (EVP_KDF_CTX * context, unsigned char* key, size_t length, const OSSL_PARAM parameters[]),
                     (context, key, length, parameters), 0)
MURVO_CRYPTO_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_private_key,
                     (int type, ENGINE* engine, const unsigned char* key, size_t length), (type, engine, key, length),
                     nullptr)
MURVO_CRYPTO_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_public_key,
                     (int type, ENGINE* engine, const unsigned char* key, size_t length), (type, engine, key, length),
                     nullptr)
MURVO_CRYPTO_FORWARD(int, EVP_PKEY_get_raw_public_key, (const EVP_PKEY* key, unsigned char* out, size_t* length),
                     (key, out, length), 0)
MURVO_CRYPTO_FORWARD(void, EVP_PKEY_free, (EVP_PKEY * key), (key), void())
MURVO_CRYPTO_FORWARD(EVP_PKEY_CTX*, EVP_PKEY_CTX_new, (EVP_PKEY * key, ENGINE* engine), (key, engine), nullptr)
MURVO_CRYPTO_FORWARD(void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * context), (context), void())
MURVO_CRYPTO_FORWARD(int, EVP_PKEY_derive_init, (EVP_PKEY_CTX * context), (context), 0)
MURVO_CRYPTO_FORWARD(int, EVP_PKEY_derive_set_peer, (EVP_PKEY_CTX * context, EVP_PKEY* peer), (context, peer), 0)
MURVO_CRYPTO_FORWARD(int, EVP_PKEY_derive, (EVP_PKEY_CTX * context, unsigned char* key, size_t* length),
                     (context, key, length), 0)
// An end marker where libcrypto is missing: the derivation that takes the parameters fails as well.
MURVO_CRYPTO_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_end, (void), (), OSSL_PARAM{})
MURVO_CRYPTO_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_octet_string, (const char* key, void* buffer, size_t size),
                     (key, buffer, size), OSSL_PARAM{})
MURVO_CRYPTO_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_utf8_string, (const char* key, char* buffer, size_t size),
                     (key, buffer, size), OSSL_PARAM{})

#undef MURVO_CRYPTO_FORWARD
