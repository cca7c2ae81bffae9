#include "handoff/typed_ahead.h"

#include <cstdlib>

#include "handoff/entries.h"
#include "handoff/hex.h"
#include "platform/keys.h"

namespace handoff {

namespace {

bool IsExtended(char byte) { return static_cast<std::uint8_t>(byte) == platform::key::Extended; }

}  // namespace

std::string KeysEntry(std::string_view keys) {
    std::string value;
    std::size_t count = 0;
    for (std::size_t i = 0; i < keys.size() && count < MaxKeys; ++count) {
        const std::size_t length = IsExtended(keys[i]) ? 2 : 1;
        if (i + length > keys.size()) break;
        for (std::size_t k = i; k < i + length; ++k) hex::Append(value, static_cast<std::uint8_t>(keys[k]));
        i += length;
    }
    if (value.empty()) return {};
    return std::string(KeysVariable) + '=' + value;
}

bool DecodeKeys(std::string_view value, std::string& keys) {
    keys.clear();
    // Checked before a byte is decoded: an entry of any length costs no more than this.
    if (value.size() % 2 != 0 || value.size() > 4 * MaxKeys) return false;
    std::string out;
    std::size_t count = 0;
    bool scanNext = false;
    for (std::size_t i = 0; i < value.size(); i += 2) {
        const int high = hex::Digit(value[i]), low = hex::Digit(value[i + 1]);
        if (high < 0 || low < 0) return false;
        const char byte = static_cast<char>(high << 4 | low);
        if (scanNext) {
            scanNext = false;
        } else {
            if (++count > MaxKeys) return false;
            scanNext = IsExtended(byte);
        }
        out += byte;
    }
    if (scanNext) return false;
    keys = std::move(out);
    return true;
}

std::string ReceivedKeys() {
    const char* value = std::getenv(KeysVariable);
    std::string keys;
    if (value) DecodeKeys(value, keys);
    return keys;
}

void DropKeys() { unsetenv(KeysVariable); }

}  // namespace handoff
