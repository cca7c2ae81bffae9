#include "dosnames/hand_off.h"

#include <cstdlib>
#include <iterator>

#include <sys/stat.h>

#include "dosnames/dosname.h"

namespace handoff {

namespace {

bool HasName(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

const char Hex[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool IsHandOffEntry(std::string_view entry) {
    return HasName(entry, FolderVariable) || HasName(entry, NamesVariable) || HasName(entry, KeysVariable) ||
           HasName(entry, PageVariable);
}

std::vector<std::string> NameEntries(const std::string& folder,
                                     const std::vector<std::pair<std::string, std::string>>& pairs) {
    // DOS and host names joined by "/", which no name holds.
    std::string names;
    for (const auto& [dos, host] : pairs) {
        if (!names.empty()) names += '/';
        names += dos + '/' + host;
    }
    if (names.empty()) return {};
    return {std::string(FolderVariable) + '=' + folder, std::string(NamesVariable) + '=' + names};
}

Names ParseNames(std::string_view list) {
    Names names;
    while (!list.empty()) {
        std::size_t a = list.find('/');
        if (a == std::string_view::npos) break;
        std::size_t b = list.find('/', a + 1);
        if (b == std::string_view::npos) b = list.size();
        std::string_view dos = list.substr(0, a), host = list.substr(a + 1, b - a - 1);
        if (!dos.empty() && !host.empty()) names[dosname::Upper(dos)] = std::string(host);
        list.remove_prefix(b == list.size() ? b : b + 1);
    }
    return names;
}

Names ReceivedNames() {
    const char* folder = std::getenv(FolderVariable);
    const char* list = std::getenv(NamesVariable);
    struct stat there, here;
    // The same folder by identity, however either path was written.
    if (!folder || !list || stat(folder, &there) != 0 || stat(".", &here) != 0 || there.st_dev != here.st_dev ||
        there.st_ino != here.st_ino)
        return {};
    return ParseNames(list);
}

std::string HandedDown(const Names& names, std::string_view word) {
    if (!dosname::IsShortName(word)) return {};
    auto at = names.find(dosname::Upper(word));
    return at == names.end() ? std::string() : at->second;
}

void DropNames() {
    unsetenv(FolderVariable);
    unsetenv(NamesVariable);
}

std::string KeysEntry(std::string_view keys) {
    std::string value;
    std::size_t count = 0;
    for (std::size_t i = 0; i < keys.size() && count < MaxKeys; ++count) {
        const std::size_t length = keys[i] == 0 ? 2 : 1;
        if (i + length > keys.size()) break;
        for (std::size_t k = i; k < i + length; ++k) {
            const auto byte = static_cast<unsigned char>(keys[k]);
            value += Hex[byte >> 4];
            value += Hex[byte & 15];
        }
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
        const int high = HexDigit(value[i]), low = HexDigit(value[i + 1]);
        if (high < 0 || low < 0) return false;
        const char byte = static_cast<char>(high << 4 | low);
        if (scanNext) {
            scanNext = false;
        } else {
            if (++count > MaxKeys) return false;
            scanNext = byte == 0;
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

std::string PageEntry(const platform::Page& page) {
    std::string entry = std::string(PageVariable) + '=';
    entry.reserve(entry.size() + PageDigits);
    for (const platform::Cell& cell : page.Cells)
        for (std::uint8_t byte : {cell.Char, cell.Attr}) {
            entry += Hex[byte >> 4];
            entry += Hex[byte & 15];
        }
    return entry;
}

bool DecodePage(std::string_view value, platform::Page& page) {
    // Every digit checked before a cell is written: a damaged page changes nothing.
    if (value.size() != PageDigits) return false;
    for (char c : value)
        if (HexDigit(c) < 0) return false;
    auto byte = [&value](std::size_t i) {
        return static_cast<std::uint8_t>(HexDigit(value[2 * i]) << 4 | HexDigit(value[2 * i + 1]));
    };
    for (std::size_t i = 0; i < std::size(page.Cells); ++i) page.Cells[i] = platform::Cell{byte(2 * i), byte(2 * i + 1)};
    return true;
}

bool ReceivedPage(platform::Page& page) {
    const char* value = std::getenv(PageVariable);
    return value && DecodePage(value, page);
}

void DropPage() { unsetenv(PageVariable); }

}  // namespace handoff
