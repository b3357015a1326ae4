#pragma once

#include <QByteArrayView>

#include <cstddef>

// Bytes that hold a secret: a key or a password. They live in memory of libsodium's own, kept out
// of swap and core dumps, fenced by guard pages, and zeroed when freed. Never copied implicitly.
class SecureBytes {
public:
    SecureBytes() = default;
    // `size` zeroed bytes; empty (isNull()) where the memory could not be had.
    explicit SecureBytes(std::size_t size);
    static SecureBytes copyOf(QByteArrayView bytes);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    bool isNull() const { return m_data == nullptr; }
    std::size_t size() const { return m_size; }
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    QByteArrayView view() const { return {m_data, qsizetype(m_size)}; }
    // Compares in constant time.
    bool operator==(const SecureBytes& other) const;

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
