// The sealed game-token answer of the portal exchange: the key agreement
// against the published X25519 vectors, and a sealed token that opens only
// for its own exchange, unchanged.
#include "platform/portal/portalbox.h"
#include "tools/realm/realmkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> PortalboxTestBytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct CPortalboxTestExchange
{
    uint8_t librarySecret[32] = {1, 2, 3};
    uint8_t libraryPublic[32];
    uint8_t fresh[32] = {4, 5, 6};
    uint8_t sessionSecret[32] = {8, 9};
    uint8_t sessionPublic[32];
    uint8_t userId[16] = {7};
    std::u16string account = u"ann@example.org";
    uint8_t token[16] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t sealed[PORTAL_BOX_SEALED_BYTES];
    uint8_t servicePublic[32];

    CPortalboxTestExchange()
    {
        PortalBoxPublic(libraryPublic, librarySecret);
        PortalBoxPublic(sessionPublic, sessionSecret);
        EXPECT_TRUE(PortalBoxSeal(sealed, servicePublic, REALM_PORTAL_PRIVATE, fresh, libraryPublic,
                                  sessionPublic, token, Context()));
    }
    PortalBoxContext Context() const { return {userId, account.data(), account.size() * 2}; }
    bool Open(uint8_t out[16]) const
    {
        return PortalBoxOpen(out, sealed, servicePublic, librarySecret, sessionSecret,
                             PORTAL_BOX_SERVICE_KEY, Context());
    }
};

} // namespace

TEST(PortalBoxTest, TheKeyAgreementMatchesThePublishedVectors)
{
    const auto alice =
        PortalboxTestBytes("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bob =
        PortalboxTestBytes("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    uint8_t alicePublic[32], bobPublic[32], shared[32];
    PortalBoxPublic(alicePublic, alice.data());
    PortalBoxPublic(bobPublic, bob.data());
    EXPECT_EQ(std::vector<uint8_t>(alicePublic, alicePublic + 32),
              PortalboxTestBytes(
                  "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(std::vector<uint8_t>(bobPublic, bobPublic + 32),
              PortalboxTestBytes(
                  "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const auto expected =
        PortalboxTestBytes("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    ASSERT_TRUE(PortalBoxX25519(shared, alice.data(), bobPublic));
    EXPECT_EQ(std::vector<uint8_t>(shared, shared + 32), expected);
    ASSERT_TRUE(PortalBoxX25519(shared, bob.data(), alicePublic));
    EXPECT_EQ(std::vector<uint8_t>(shared, shared + 32), expected);
    // A point of small order gives no shared secret.
    const uint8_t zero[32] = {};
    EXPECT_FALSE(PortalBoxX25519(shared, alice.data(), zero));
    // The realm's private key is the other half of the library's service key.
    uint8_t service[32];
    PortalBoxPublic(service, REALM_PORTAL_PRIVATE);
    EXPECT_EQ(std::vector<uint8_t>(service, service + 32),
              std::vector<uint8_t>(PORTAL_BOX_SERVICE_KEY, PORTAL_BOX_SERVICE_KEY + 32));
}

// The token opens for its own exchange; a change of any byte of the answer,
// another user or account, another request or session key, or an answer
// sealed without the service's key is refused and leaves the token zeroed.
TEST(PortalBoxTest, ASealedTokenOpensOnlyForItsExchangeUnchanged)
{
    CPortalboxTestExchange exchange;
    uint8_t token[16];
    ASSERT_TRUE(exchange.Open(token));
    EXPECT_EQ(std::vector<uint8_t>(token, token + 16),
              std::vector<uint8_t>(exchange.token, exchange.token + 16));
    EXPECT_NE(std::vector<uint8_t>(exchange.sealed, exchange.sealed + 16),
              std::vector<uint8_t>(exchange.token, exchange.token + 16));

    const uint8_t zero[16] = {};
    auto refused = [&](const CPortalboxTestExchange& changed, const std::string& what) {
        uint8_t out[16];
        std::fill(out, out + 16, 0xff);
        EXPECT_FALSE(changed.Open(out)) << what;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(zero, zero + 16))
            << what;
    };
    for (unsigned i = 0; i < PORTAL_BOX_SEALED_BYTES; ++i) {
        CPortalboxTestExchange changed = exchange;
        changed.sealed[i] ^= 0x01;
        refused(changed, "sealed byte " + std::to_string(i));
    }
    for (unsigned i = 0; i < 32; i += 7) {
        CPortalboxTestExchange changed = exchange;
        changed.servicePublic[i] ^= 0x10;
        refused(changed, "service key byte " + std::to_string(i));
    }
    CPortalboxTestExchange other = exchange;
    other.userId[15] = 1;
    refused(other, "user");
    other = exchange;
    other.account = u"bob@example.org";
    refused(other, "account");
    other = exchange;
    other.librarySecret[5] = 9;
    refused(other, "library key");
    other = exchange;
    other.sessionSecret[5] = 9;
    refused(other, "session key");
    // A service without the realm's private key seals for nobody.
    other = exchange;
    uint8_t impostor[32] = {42};
    ASSERT_TRUE(PortalBoxSeal(other.sealed, other.servicePublic, impostor, other.fresh,
                              other.libraryPublic, other.sessionPublic, other.token,
                              other.Context()));
    refused(other, "impostor");
}
