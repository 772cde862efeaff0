/*
 * Derives a camera's serial number, MAC address and endpoint UUID from one SHA-256 digest of its
 * settings. The settings are joined into a text and hashed, and separate stretches of the digest
 * are then written as hexadecimal. Nothing random or stored goes in, so equal settings give equal
 * results.
 */
#include "CameraIdentity.h"

#include <glib.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

std::array<guint8, 32> sha256(const std::string& text)
{
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                          g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    std::array<guint8, 32> digest{};
    // In: the room in the buffer. Out: the number of bytes written, 32 for SHA-256.
    gsize size = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &size);
    return digest;
}

std::string hex(const guint8* bytes, std::size_t count, const char* separator = "")
{
    std::string text;
    // Two digits and the terminating zero.
    char pair[3];
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace

CameraIdentity cameraIdentity(int index, int onvifPort, const std::string& listen, const std::string& account)
{
    // A port of 0 is chosen afresh every start: the index keeps cameras apart.
    const std::string inputs = "camsim\n" + std::to_string(index) + "\n" + std::to_string(onvifPort) + "\n" + listen
        + "\n" + account;
    // Bytes 0 to 5 make the serial number, 6 to 11 the MAC address and 12 to 27 the UUID. Changing
    // the input text or this split changes every camera's identity.
    std::array<guint8, 32> digest = sha256(inputs);
    CameraIdentity identity;
    identity.serialNumber = "CS-" + hex(digest.data(), 6);
    for (char& c : identity.serialNumber)
        c = static_cast<char>(g_ascii_toupper(c));

    std::array<guint8, 6> mac{};
    std::copy(digest.begin() + 6, digest.begin() + 12, mac.begin());
    // Clears the two lowest bits and sets the second: 0xFF becomes 0xFE.
    mac[0] = static_cast<guint8>((mac[0] & 0xFC) | 0x02); // locally administered, unicast
    identity.macAddress = hex(mac.data(), mac.size(), ":");

    guint8* uuid = digest.data() + 12;
    // Only the high half is replaced: 0xAB becomes 0x5B.
    uuid[6] = static_cast<guint8>((uuid[6] & 0x0F) | 0x50); // version 5: from a name, by hash
    uuid[8] = static_cast<guint8>((uuid[8] & 0x3F) | 0x80); // the RFC 4122 variant
    identity.endpointUuid = "urn:uuid:" + hex(uuid, 4) + "-" + hex(uuid + 4, 2) + "-" + hex(uuid + 6, 2) + "-"
        + hex(uuid + 8, 2) + "-" + hex(uuid + 10, 6);
    return identity;
}
