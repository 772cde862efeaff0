/*
 * Derives a camera's serial number, MAC address and discovery UUID from its number and the site
 * key alone, with no stored state. Two SHA-256 digests feed them: the site's fills the serial
 * number and the MAC address, the one of key and number fills the UUID. The number's two bytes are
 * then written in unhashed.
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
    gsize size = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &size);
    return digest;
}

std::string hex(const guint8* bytes, std::size_t count, const char* separator = "")
{
    std::string text;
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

CameraIdentity cameraIdentity(int number, const std::string& siteKey)
{
    const std::array<guint8, 32> site = sha256("camsim site\n" + siteKey);
    const std::array<guint8, 32> camera = sha256("camsim camera\n" + siteKey + "\n" + std::to_string(number));
    // High byte first: camera 258 gives 01 02, so its serial number ends in 0102 and its MAC
    // address in 01:02. Bits above the sixteenth are dropped.
    const std::array<guint8, 2> numberBytes{static_cast<guint8>(number >> 8), static_cast<guint8>(number & 0xFF)};

    CameraIdentity identity;
    identity.serialNumber = "CS-" + hex(site.data(), 4) + hex(numberBytes.data(), 2);
    for (char& c : identity.serialNumber)
        c = static_cast<char>(g_ascii_toupper(c));

    std::array<guint8, 6> mac{site[4], site[5], site[6], site[7], numberBytes[0], numberBytes[1]};
    mac[0] = static_cast<guint8>((mac[0] & 0xFC) | 0x02); // locally administered, unicast
    identity.macAddress = hex(mac.data(), mac.size(), ":");

    std::array<guint8, 16> uuid{};
    std::copy(camera.begin(), camera.begin() + 14, uuid.begin());
    uuid[14] = numberBytes[0];
    uuid[15] = numberBytes[1];
    // Both masks must follow the copy, which would overwrite them. Each keeps the low bits of the
    // hash and replaces the top ones: 0xA7 becomes 0x57 here, and 0xE7 becomes 0xA7 in byte 8.
    uuid[6] = static_cast<guint8>((uuid[6] & 0x0F) | 0x50); // version 5: from a name, by hash
    uuid[8] = static_cast<guint8>((uuid[8] & 0x3F) | 0x80); // the RFC 4122 variant
    identity.endpointUuid = "urn:uuid:" + hex(uuid.data(), 4) + "-" + hex(uuid.data() + 4, 2) + "-"
        + hex(uuid.data() + 6, 2) + "-" + hex(uuid.data() + 8, 2) + "-" + hex(uuid.data() + 10, 6);
    return identity;
}
