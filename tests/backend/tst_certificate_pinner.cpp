// The pin of a certificate and the per-host check, against certificates made
// by openssl (pinning over real handshakes is in tst_api_client).

#include "backend/certificate_pinner.h"
#include "fakes/test_pki.h"
#include "support/test_main.h"

#include <QTest>

using namespace norva;
using fakes::TestPki;

// Checks that the pin computed from a certificate's DER bytes equals the one openssl gives, then
// that a pinner built from a host-to-pins table applies it per host. The shared TestPki instance
// supplies both the certificates and the expected pins. Each `_data` method fills the rows that
// the method of the same name fetches, so column names and types must agree between the two.
class TestCertificatePinner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pinMatchesOpenssl()
    {
        const TestPki &pki = TestPki::instance();
        for (const auto *identity : {&pki.leaf, &pki.otherLeaf, &pki.rogueLeaf}) {
            const QString pin = spkiSha256Base64(identity->chain.first().toDer());
            QCOMPARE(pin, identity->opensslPin);
            // A SHA-256 digest is 32 bytes, and padded Base64 writes 4 characters per started
            // group of 3: 11 groups, 44 characters.
            QCOMPARE(pin.size(), 44);
        }
        // Same key, different issuer: same pin.
        QCOMPARE(pki.leaf.opensslPin, pki.rogueLeaf.opensslPin);
        QVERIFY(pki.leaf.opensslPin != pki.otherLeaf.opensslPin);
        QCOMPARE(spkiSha256Base64(pki.trustedCa.toDer()), pki.trustedCaPin);
    }

    void malformedCertificatesAreRejected_data()
    {
        QTest::addColumn<QByteArray>("der");
        const QByteArray good = TestPki::instance().leaf.chain.first().toDer();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a sequence") << QByteArray::fromHex("020101");
        QTest::newRow("truncated") << good.left(good.size() / 2);
        // 0x84 announces four length bytes, here 4294967295, while one byte of content follows.
        QTest::newRow("length beyond end") << QByteArray::fromHex("3084ffffffff30");
        // 0x80 is BER's indefinite length, which DER forbids.
        QTest::newRow("indefinite length") << QByteArray::fromHex("30800000");
        QTest::newRow("tbs not a sequence") << QByteArray::fromHex("3003020101");
        // Lengths add up here (3 + 5 = 8 inside, 2 + 8 = 10 outside), so rejection must come from
        // the missing key field, not from a bad length.
        QTest::newRow("no public key") << QByteArray::fromHex("300a3008020101300302010a");
        QTest::newRow("garbage") << QByteArray("-----BEGIN CERTIFICATE-----");
    }
    void malformedCertificatesAreRejected()
    {
        QFETCH(QByteArray, der);
        QVERIFY_THROWS_EXCEPTION(CertificateFormatError, spkiSha256Base64(der));
        // The host is pinned, and both checks must answer false rather than let the format error
        // escape.
        const CertificatePinner pinner({{QStringLiteral("h"), {QStringLiteral("x")}}});
        QVERIFY(!pinner.checkPin(der, QStringLiteral("h")));
        QVERIFY(!pinner.acceptsCertificate(der, QStringLiteral("h")));
    }

    void checkByHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pinned, matching") << "api.example" << true;
        QTest::newRow("upper case host") << "API.Example" << true;
        QTest::newRow("pinned, other key") << "other.example" << false;
        QTest::newRow("CA pin does not match leaf") << "ca.example" << false;
        QTest::newRow("unpinned host") << "free.example" << true;
        QTest::newRow("empty pin list") << "empty.example" << true;
    }
    void checkByHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        const TestPki &pki = TestPki::instance();
        // One matching pin in a list is enough, here the second. The mixed-case key must match
        // "api.example" too, so case is ignored on both sides.
        const CertificatePinner pinner({{QStringLiteral("API.example"), {QStringLiteral("old"), pki.leaf.opensslPin}},
                                        {QStringLiteral("other.example"), {pki.otherLeaf.opensslPin}},
                                        {QStringLiteral("ca.example"), {pki.trustedCaPin}},
                                        {QStringLiteral("empty.example"), {}}});
        const QByteArray der = pki.leaf.chain.first().toDer();
        QCOMPARE(pinner.checkPin(der, host), accepted);
        QCOMPARE(pinner.acceptsCertificate(der, host), accepted);
        // Holds even for hosts without pins, which accept the real leaf above.
        QVERIFY(!pinner.acceptsCertificate(QByteArray(), host)); // no certificate at all
    }
};

NORVA_TEST_GUILESS_MAIN(TestCertificatePinner)
#include "tst_certificate_pinner.moc"
