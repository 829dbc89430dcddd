#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/byte_string.h"

namespace kelvoran {

// Fixed-field byte helpers for the writers. Callers size their buffers for the largest
// count they pass; the capacity bounds every copy all the same.
void CopyToBuffer(uint8_t* buffer, size_t capacity, ByteView text, int32_t count);
ByteString RepeatText(ByteView text, int32_t count);
void FillBytes(uint8_t* buffer, size_t capacity, uint8_t value, int32_t count);

// Header texts and settings never fail to parse: anything that is not a whole number in
// the accepted form gives 0.
int32_t StrToIntOrZero(ByteView text);
float StrToFloatOrZero(ByteView text);

// Shift-JIS aware control-character filters: a lead byte always takes its trail byte
// along, so a double-byte character is never split or inspected half-way.
bool IsShiftJisLeadByte(uint8_t b);
ByteString FilterControlChars(ByteView text);
ByteString FilterControlCharsForSave(ByteView text);
// Whether FilterControlCharsForSave would give text back as it is: a writer that copies
// the names it read asks this instead of building the filtered copy.
bool PassesSaveFilter(ByteView text);

// ASCII-only upper-casing, the part of the Windows ANSI conversion that file extensions
// and image names rely on; double-byte characters (lead and trail byte) pass unchanged.
ByteString AsciiUpper(ByteView text);

// The code point of the well-formed UTF-8 sequence at text[i] and its length in bytes; 0
// when the bytes there are not one (overlong forms, surrogates and code points past
// U+10FFFF are not).
size_t DecodeUtf8At(std::string_view text, size_t i, char32_t& code);
bool IsValidUtf8(std::string_view text);

// A file name as a case-insensitive file system (FAT, exFAT, NTFS, SMB shares) compares
// it: letters of the Latin, Greek and Cyrillic alphabets, their full-width forms, small
// Roman numerals and circled letters upper-cased. It folds at least as much as those file
// systems do, so two names it keeps apart are apart there too. A name that is not UTF-8 is
// taken as Shift-JIS: a double-byte character passes whole, so a trail byte that happens
// to be an ASCII letter is never folded into another character.
std::string FoldedName(std::string_view name);

}  // namespace kelvoran
