/*
 * Each object owns at most one libsodium block and hands it over by move, so no block is freed
 * twice. A failed allocation leaves null with size 0, while an empty secret has size 0 but a real
 * pointer.
 */
#include "vault/SecureBytes.h"

#include "vault/Sodium.h"

#include <sodium.h>

#include <cstring>
#include <utility>

SecureBytes::SecureBytes(std::size_t size)
{
    if (!Sodium::ready())
        return;
    // sodium_malloc() hands out at least one byte's worth of guarded pages, even for none.
    m_data = static_cast<unsigned char*>(sodium_malloc(size == 0 ? 1 : size));
    if (m_data) {
        m_size = size;
        // Fresh sodium_malloc() memory is filled with a non-zero pattern.
        sodium_memzero(m_data, size == 0 ? 1 : size);
    }
}

SecureBytes SecureBytes::copyOf(QByteArrayView bytes)
{
    SecureBytes copy(std::size_t(bytes.size()));
    // An empty view may hold a null pointer, which memcpy() must not get even for 0 bytes.
    if (!copy.isNull() && !bytes.isEmpty())
        std::memcpy(copy.m_data, bytes.data(), std::size_t(bytes.size()));
    return copy;
}

SecureBytes::~SecureBytes()
{
    sodium_free(m_data); // zeroes the bytes first; null is allowed
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Moving onto itself would otherwise free the secret being kept.
    if (this != &other) {
        sodium_free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SecureBytes::operator==(const SecureBytes& other) const
{
    // At size 0, a failed allocation still differs from an empty secret.
    if (m_size != other.m_size || isNull() != other.isNull())
        return false;
    return m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0;
}
