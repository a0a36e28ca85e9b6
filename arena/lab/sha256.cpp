// sha256.cpp - a file's SHA-256 by OpenSSL's libcrypto (the EVP digest
// interface), the file read in blocks.
#include "sha256.h"

#include <openssl/evp.h> // EVP_Digest*

#include <cstdio> // the file, the hexadecimal digits
#include <memory> // the digest context freed on every path

std::string sha256_file(const std::string &path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!f || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "";
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        if (EVP_DigestUpdate(ctx.get(), buffer, got) != 1) return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (std::ferror(f.get()) || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
