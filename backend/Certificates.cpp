/*
 * Makes a P-256 authority and a server certificate signed by it, and keeps them as PEM files that
 * later starts reuse. The authority's private key lives only in memory during that one run, so no
 * further certificate can be signed with it later. If one file is missing, all three are therefore
 * made anew, and clients must take up the new ca.pem.
 */
#include "Certificates.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace backend {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

// Issuer and subject go into the context because "hash" and "keyid" values are computed from their
// keys; the public key must be set before this is called. The certificate takes a copy, so the
// extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              long days) {
    Cert cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial fits in 16 bytes as a signed ASN.1 integer; 0xFF becomes
    // 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour back lets a client whose clock runs slightly slow accept a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * days);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Murvel local backend"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate names itself as issuer and is signed with its own key.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they connect to with this list, so other host names fail
        // verification.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

// Writes beside the target and renames, so a failed write leaves an existing file as it was. The
// callback must return 1 for success.
void writePem(const std::string& path, bool secret, const std::function<int(FILE*)>& write) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    check(f != nullptr, "open");
    if (secret) ::chmod(tmp.c_str(), 0600);
    bool ok = write(f) == 1;
    // fclose flushes buffered bytes and can fail itself; it stands first so that it runs even
    // after a failed write.
    ok = std::fclose(f) == 0 && ok;
    check(ok, "write");
    std::filesystem::rename(tmp, path);
}

}  // namespace

Certificates Certificates::ensure(const std::string& dataDir) {
    Certificates c{dataDir + "/ca.pem", dataDir + "/server.pem", dataDir + "/server-key.pem"};
    namespace fs = std::filesystem;
    if (fs::exists(c.caFile) && fs::exists(c.certFile) && fs::exists(c.keyFile)) return c;

    Key caKey = newKey();
    Cert ca = makeCert(caKey.get(), "Murvel local backend CA", nullptr, nullptr, true, 3650);
    Key serverKey = newKey();
    Cert server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false, 825);

    // On a first start, an interruption before the last rename leaves ca.pem missing, so the next
    // start makes the whole set again.
    writePem(c.keyFile, true, [&](FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writePem(c.certFile, false, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
    writePem(c.caFile, false, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
    return c;
}

}  // namespace backend
