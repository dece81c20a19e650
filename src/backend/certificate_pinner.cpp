/*
 * Works out the pin of a certificate from its raw DER bytes and compares it with the pins listed
 * for a host. A small reader steps through nested elements, each bounded by its parent, until it
 * meets the public-key structure, whose bytes are hashed. Parse failures leave spkiSha256Base64 as
 * CertificateFormatError, and checkPin turns them into a rejection. The pin map is filled by the
 * constructor and only read afterwards.
 */
#include "backend/certificate_pinner.h"

#include <QCryptographicHash>

#include <vector>

namespace norva {

namespace {

constexpr quint8 kSequence = 0x30;
constexpr quint8 kBitString = 0x03;

// One DER element: its tag and where its contents lie in the buffer.
struct Element {
    quint32 tag = 0;
    qsizetype start = 0; // first byte of the tag
    qsizetype contentStart = 0;
    qsizetype contentLength = 0;
    qsizetype end() const { return contentStart + contentLength; }
};

[[noreturn]] void malformed()
{
    throw CertificateFormatError("malformed DER");
}

// Reads the element that starts at `pos` and must end by `limit`.
Element readElement(const QByteArray &der, qsizetype pos, qsizetype limit)
{
    const auto byte = [&](qsizetype at) -> quint8 {
        if (at >= limit)
            malformed();
        return static_cast<quint8>(der[at]);
    };
    Element e;
    e.start = pos;
    quint32 tag = byte(pos++);
    if ((tag & 0x1f) == 0x1f) { // high tag number form
        int guard = 0;
        quint8 next;
        do {
            next = byte(pos++);
            tag = (tag << 8) | next;
            // At most three bytes may follow the first one, which together just fill the 32 bits
            // of the tag.
            if (++guard > 3)
                malformed();
        } while (next & 0x80);
    }
    e.tag = tag;
    const quint8 first = byte(pos++);
    qsizetype length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        // The low seven bits count the length bytes: 82 01 0A means two of them and a length of
        // 0x010A, or 266.
        const int count = first & 0x7f;
        if (count == 0 || count > 4) // indefinite lengths are not DER
            malformed();
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byte(pos++);
    }
    e.contentStart = pos;
    e.contentLength = length;
    // Compared with the room left instead of added to pos, so a huge length cannot overflow. The
    // negative test matters where qsizetype has 32 bits and four length bytes reach the sign bit.
    if (length < 0 || length > limit - pos)
        malformed();
    return e;
}

std::vector<Element> children(const QByteArray &der, const Element &parent)
{
    std::vector<Element> out;
    qsizetype pos = parent.contentStart;
    while (pos < parent.end()) {
        out.push_back(readElement(der, pos, parent.end()));
        pos = out.back().end();
    }
    return out;
}

} // namespace

QString spkiSha256Base64(const QByteArray &der)
{
    const Element certificate = readElement(der, 0, der.size());
    if (certificate.tag != kSequence)
        malformed();
    const std::vector<Element> parts = children(der, certificate);
    if (parts.empty() || parts.front().tag != kSequence)
        malformed();
    // The key is found by shape, not by position: the first SEQUENCE with exactly two children,
    // the second a BIT STRING.
    for (const Element &candidate : children(der, parts.front())) {
        if (candidate.tag != kSequence)
            continue;
        const std::vector<Element> inner = children(der, candidate);
        if (inner.size() == 2 && inner[1].tag == kBitString) {
            const QByteArray spki = der.mid(candidate.start, candidate.end() - candidate.start);
            return QString::fromLatin1(QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64());
        }
    }
    throw CertificateFormatError("SubjectPublicKeyInfo not found");
}

CertificatePinner::CertificatePinner(const QMap<QString, QStringList> &pins)
{
    // Appending merges the lists of keys that differ only in case, where assigning would lose one
    // of them.
    for (auto it = pins.cbegin(); it != pins.cend(); ++it)
        m_pinsByHost[it.key().toLower()] += it.value();
}

bool CertificatePinner::checkPin(const QByteArray &der, const QString &host) const
{
    const QStringList pins = m_pinsByHost.value(host.toLower());
    if (pins.isEmpty())
        return true;
    try {
        return pins.contains(spkiSha256Base64(der));
    } catch (...) {
        return false;
    }
}

bool CertificatePinner::acceptsCertificate(const QByteArray &der, const QString &host) const
{
    // Tested first, so a missing certificate is rejected even for a host without pins, which
    // checkPin alone would accept.
    if (der.isEmpty())
        return false;
    return checkPin(der, host);
}

} // namespace norva
