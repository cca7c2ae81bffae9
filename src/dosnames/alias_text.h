// The text of a VFAT-style alias (BASE~N.EXT) and the packed keys the name index sorts and
// finds aliases by: a base of up to eight bytes packed into 64 bits, an extension of up to
// three into the low 24 bits beside a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dosname::alias {

// Upper-cased, other characters made "_", blanks and dots dropped, at most max characters.
// A multi-byte UTF-8 character counts as one, so "Café" reads CAF_, not CAF__.
std::size_t PartInto(std::string_view s, std::size_t max, char* out);
std::string Part(std::string_view s, std::size_t max);

// What an alias is made of, and the host base whose names share its number.
struct Parts {
    std::string Base, Ext;
    std::string_view HostBase;
};
Parts PartsOf(std::string_view host);

// The DOS extension of a host name, 8.3 or not.
std::string ExtensionOf(std::string_view host);

// A base of up to eight bytes, none of them 0, so keys order as the texts do.
inline std::uint64_t PackBase(std::string_view base) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < base.size() && i < 8; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(base[i])) << (56 - 8 * i);
    return key;
}
std::string UnpackBase(std::uint64_t key);
// Every key whose base begins with prefix lies in [low, high].
void PrefixRange(std::string_view prefix, std::uint64_t& low, std::uint64_t& high);

// A number and an extension, ordered by number first.
inline std::uint64_t AliasKey(unsigned number, std::string_view ext) {
    std::uint64_t key = static_cast<std::uint64_t>(number) << 24;
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(ext[i])) << (16 - 8 * i);
    return key;
}
inline std::uint32_t PackExtension(std::string_view ext) { return static_cast<std::uint32_t>(AliasKey(0, ext)); }

// The packed alias base and DOS extension of a name that needs an alias, without a string.
void AliasKeys(std::string_view host, std::uint64_t& base, std::uint32_t& ext);
// The packed DOS extension of an 8.3 name.
std::uint32_t ShortExtensionKey(std::string_view host);

// How much of the base is left beside "~" and the number.
std::size_t KeptBase(unsigned number);
std::string AliasText(const std::string& base, unsigned number, const std::string& ext);

}  // namespace dosname::alias
