// The portable pieces of the Windows console path, in process: UTF-8 to UTF-16 across writes and
// in bounded chunks, and colour sequences read as console colours.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "platform/colour_codes.hpp"
#include "platform/utf16_text.hpp"
#include "text/utf8.hpp"

namespace {

using namespace std::string_literals;

using harness::impl::platform::apply_colour_code;
using harness::impl::platform::console_colours;
using harness::impl::platform::drop_carry;
using harness::impl::platform::find_colour_code;
using harness::impl::platform::utf16_progress;
using harness::impl::platform::utf8_carry;
using harness::impl::platform::utf8_to_utf16;
using harness::impl::text::valid_utf8;

constexpr char16_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Code units as U+XXXX, for failure messages.
std::string shown(std::u16string_view units) {
  std::string text;
  for (const char16_t unit : units) {
    // A code unit has at most four hex digits, so they fit with their terminator.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit));
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  // The brackets make an empty text visible in a message, as [].
  return "[" + text + "]";
}

// Bold is part of the text, so comparing two of these strings compares all three fields.
std::string colours_text(console_colours colours) {
  return std::to_string(colours.foreground) + " on " + std::to_string(colours.background) +
         (colours.bold ? ", bold" : "");
}

/// UTF-16 back to UTF-8, so that a decoding can be compared with valid_utf8's replacement.
/// An unpaired surrogate comes back as "?" and so never matches.
std::string to_utf8(std::u16string_view units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t value = units[i];
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // Each half carries ten bits of the value above 0x10000. For D83D DE00 that is 0x3D shifted
      // to 0xF400, plus 0x200, plus 0x10000, which gives U+1F600.
      value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      // The low half is used up here; without this step the loop would meet it again as an
      // unpaired surrogate.
      ++i;
    } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
      text += '?';
      continue;
    }
    if (value < 0x80) {
      text += static_cast<char>(value);
    } else if (value < 0x800) {
      text += static_cast<char>(0xC0 | (value >> 6));
      text += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      // The lead byte takes the top four bits and each continuation byte six more: U+20AC becomes
      // E2 82 AC.
      text += static_cast<char>(0xE0 | (value >> 12));
      text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (value >> 18));
      text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return text;
}

/// What a console receives for `writes`, made one after the other through one carry, with
/// `room` code units per chunk; the end of the text drops what the carry still holds. Fails the
/// test if a chunk exceeds the room, splits a surrogate pair or a call makes no progress.
std::u16string decode_writes(const std::vector<std::string_view>& writes, std::size_t room = 64) {
  // One carry serves all the writes, so that a character begun in one write can be completed by
  // the next. A carry for each write would turn both parts into replacements.
  utf8_carry carry;
  std::u16string screen;
  std::vector<char16_t> chunk(room);
  for (std::string_view bytes : writes) {
    // An empty write makes no call at all and leaves the carry as it was.
    while (!bytes.empty()) {
      const utf16_progress step = utf8_to_utf16(bytes, carry, chunk);
      // Without progress this loop would never end, and a count beyond the input would make
      // remove_prefix undefined.
      harness::check(step.consumed > 0 && step.consumed <= bytes.size(),
                     "every call consumes part of the input");
      // Checked before the view below is made, which would otherwise reach past the chunk.
      harness::check(step.produced <= room, "a chunk stays within its room");
      const std::u16string_view piece(chunk.data(), step.produced);
      // A high surrogate at the end or a low one at the start means that a pair was spread over
      // two chunks. The test for an empty piece comes first because front and back need at least
      // one unit.
      harness::check(
          piece.empty() || (!is_high_surrogate(piece.back()) && !is_low_surrogate(piece.front())),
          [&] { return "a chunk splits a surrogate pair: " + shown(piece); });
      screen += piece;
      bytes.remove_prefix(step.consumed);
    }
  }
  // The bytes still held belong to one unfinished character and count as a single replacement:
  // "end " followed by F0 9F 98 shows one U+FFFD, not three.
  if (drop_carry(carry)) {
    screen += replacement;
  }
  harness::check(carry.size == 0, "the carry is empty after it was dropped");
  return screen;
}

// Compares the hexadecimal forms, so that a failure shows the units themselves, lone surrogates
// and control characters included.
void expect_units(std::u16string_view actual, std::u16string_view expected, std::string_view what) {
  harness::check_eq(shown(actual), shown(expected), what);
}

struct decoding_case {
  std::string_view what;
  std::string bytes;
  std::u16string expected;
};

const std::vector<decoding_case>& decoding_cases() {
  // The s suffix on the first case keeps its embedded NUL; a plain literal would end there when
  // converted to a string.
  static const std::vector<decoding_case> cases{
      {"ASCII with a NUL and an escape", "a\0b\x1b[0m"s, u"a\0b\x1b[0m"s},
      {"two-, three- and four-byte characters", "\u00e9 \u2014 \U0001F600",
       u"\u00e9 \u2014 \U0001F600"},
      {"the edges of each length", "\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF",
       u"\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"},
      {"stray continuation and impossible bytes", "\x80 \xbf \xff\xfe",
       u"\uFFFD \uFFFD \uFFFD\uFFFD"},
      {"overlong forms", "\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf",
       u"\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xf4\x90\x80\x80 \xf5\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD"},
      {"a broken character is one replacement", "\xe2\x82 \xf0\x9f\x98!", u"\uFFFD \uFFFD!"},
      {"a character cut off by the end of the text", "end \xf0\x9f\x98", u"end \uFFFD"},
      {"a lead byte followed by another lead byte", "\xe2\xe2\x82\xac", u"\uFFFD\u20ac"},
  };
  return cases;
}

// The number of replacements is the point of the invalid cases. E2 82 before a blank is a valid
// beginning and gives one, while ED A0 80 gives three, because A0 cannot follow ED and neither A0
// nor 80 can begin a character.
HARNESS_TEST(decodes_every_character_length_and_replaces_each_maximal_invalid_subpart) {
  for (const decoding_case& c : decoding_cases()) {
    // Each case is checked twice: against the exact units written in the table, and against
    // valid_utf8, so that a change to either decoder alone is noticed.
    const std::u16string decoded = decode_writes({c.bytes});
    expect_units(decoded, c.expected, c.what);
    // The console shows what the report's own replacement makes of the same bytes.
    harness::check_eq(to_utf8(decoded), valid_utf8(c.bytes),
                      std::string(c.what) + ": the same as valid_utf8");
  }
}

HARNESS_TEST(a_text_cut_into_writes_anywhere_decodes_as_if_written_whole) {
  // Every length of character, invalid bytes and a cut-off end, so that each cut lands inside,
  // between and after broken and whole characters.
  const std::string text = "a\u00e9\u20ac\U0001F600\xe2\x82-\xf0\x9f\x98\xed\xa0\x80\xf4\x8f\xbf";
  const std::u16string whole = decode_writes({text});
  // Five replacements follow the hyphen: one for F0 9F 98, which ED interrupts, three for ED A0
  // 80, and one for F4 8F BF, which the end of the text cuts off.
  expect_units(whole, u"a\u00e9\u20ac\U0001F600\uFFFD-\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "whole");
  const std::string_view all = text;
  // Two cuts make three writes. The text has 22 bytes, so there are 23 places for a cut and 276
  // pairs with i no greater than j. Equal cuts and cuts at either end put empty writes into the
  // sequence as well.
  for (std::size_t i = 0; i <= all.size(); ++i) {
    for (std::size_t j = i; j <= all.size(); ++j) {
      const std::u16string pieces =
          decode_writes({all.substr(0, i), all.substr(i, j - i), all.substr(j)});
      expect_units(pieces, whole,
                   "cut at bytes " + std::to_string(i) + " and " + std::to_string(j));
    }
  }
  std::vector<std::string_view> bytewise;
  for (std::size_t i = 0; i < all.size(); ++i) {
    bytewise.push_back(all.substr(i, 1));
  }
  // Here every character longer than one byte has to be put together through the carry.
  expect_units(decode_writes(bytewise), whole, "one byte per write");
}

HARNESS_TEST(random_bytes_in_random_writes_decode_like_valid_utf8) {
  // Bytes drawn mostly from those that matter to UTF-8: ASCII, continuations, every kind of lead.
  const unsigned char palette[] = {'a',  ' ',  0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                   0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  // The fixed seed, with a generator whose output the standard defines, repeats the same rounds in
  // every run, so a failing round can be reproduced by its number.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 39, so the empty text is covered too.
    std::string bytes(random() % 40, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(palette[random() % sizeof palette]);
    }
    std::vector<std::string_view> writes;
    std::string_view rest = bytes;
    while (!rest.empty()) {
      // Writes have 1 to 5 bytes, so a write can hold a part of a character or more than a whole
      // one. substr shortens the last write by itself, but remove_prefix does not, hence the min
      // below.
      const std::size_t size = 1 + random() % 5;
      writes.push_back(rest.substr(0, size));
      rest.remove_prefix(std::min(size, rest.size()));
    }
    // Rooms of 2 to 5 units: a smaller one could not hold a surrogate pair.
    const std::size_t room = 2 + random() % 4;
    const std::u16string decoded = decode_writes(writes, room);
    harness::check_eq(to_utf8(decoded), valid_utf8(bytes),
                      "round " + std::to_string(round) + ": " + harness::quoted(bytes));
  }
}

HARNESS_TEST(a_long_write_goes_out_in_bounded_chunks_without_splitting_surrogate_pairs) {
  std::string text;
  std::u16string expected;
  // Each round adds 10 bytes that decode to 5 units, so the whole text is 300000 bytes and 150000
  // units, far more than the largest room below.
  for (int i = 0; i < 30000; ++i) {
    text += "\U0001F600\u00e9x\u2014";
    expected += u"\U0001F600\u00e9x\u2014";
  }
  // Odd rooms make a pair fall on every chunk boundary sooner or later; 2 is the least allowed.
  for (const std::size_t room : {std::size_t{2}, std::size_t{3}, std::size_t{4095}}) {
    expect_units(decode_writes({text}, room), expected, "room " + std::to_string(room));
  }
  // Nothing but pairs, in a room of two units: one character per chunk.
  std::string pairs;
  // Two characters per round, the lowest and the highest that need a pair, make 2000 in all.
  for (int i = 0; i < 1000; ++i) {
    pairs += "\U00010000\U0010FFFF";
  }
  utf8_carry carry;
  char16_t chunk[2];
  std::string_view rest = pairs;
  std::size_t calls = 0;
  while (!rest.empty()) {
    const utf16_progress step = utf8_to_utf16(rest, carry, chunk);
    // Consuming more than 4 bytes would mean that the call had already begun on the next
    // character, for which the chunk has no room.
    harness::check(step.produced == 2 && step.consumed == 4, "one pair per two-unit chunk");
    rest.remove_prefix(step.consumed);
    ++calls;
  }
  harness::check(calls == 2000, "every character got a chunk of its own");
}

HARNESS_TEST(finds_only_complete_colour_sequences) {
  struct finding {
    std::string_view text;
    // Empty where no complete sequence is expected; the length then stays 0 and is not compared.
    std::optional<std::size_t> offset;
    std::size_t length = 0;
  };
  // Offsets and lengths count bytes, with the escape as one: "test a ... " is 11 bytes long, and
  // the sequence after it has 5. In the case with two escapes in a row, the first begins nothing
  // and the search goes on to offset 1.
  const std::vector<finding> cases{
      {"plain text", std::nullopt},
      {"test a ... \x1b[32mok\x1b[0m", 11, 5},
      {"\x1b[m", 0, 3},
      {"\x1b[1;31mFAILED", 0, 7},
      {"\x1b[38;5;196mred", 0, 11},
      {"\x1b]0;title\x07 \x1b[2J", std::nullopt},  // a title and a screen clear are no colours
      {"\x1b[2J\x1b[33m", 4, 5},
      {"\x1b\x1b[33m", 1, 5},
      {"cut \x1b[3", std::nullopt},
      {"cut \x1b", std::nullopt},
      {"\x1b[3 1m", std::nullopt},
  };
  for (const finding& c : cases) {
    const auto found = find_colour_code(c.text);
    const harness::context here("in " + harness::quoted(c.text));
    // Presence is compared first because the offset below may be read only where one is expected.
    harness::check_eq(found.has_value(), c.offset.has_value(), "whether a sequence is found");
    if (found) {
      harness::expect_eq(found->offset, *c.offset, "where it starts");
      harness::expect_eq(found->length, c.length, "its length");
    }
  }
}

HARNESS_TEST(colour_sequences_change_the_console_colours_they_name) {
  // Colours are numbered in the order of the escape codes, not by the bits of Windows attributes:
  // 31 gives 1 and 34 gives 4. Bright ones are 8 higher, so 94 gives 12 and 103 gives 11.
  const console_colours grey_on_black{7, 0};
  const console_colours white_on_blue{15, 4};
  // `before` is what the sequence changes, and `original` is what the resets go back to. They
  // differ where a reset must restore only one part: 39 turns {1, 2} into {15, 2} on white_on_blue
  // and leaves the background alone.
  struct change {
    std::string_view code;
    console_colours before;
    console_colours original;
    console_colours after;
  };
  // Parameters act from left to right, so 31;0 ends at the original colours. The values that
  // belong to 38 and 48 are passed over: in 48;2;1;2;3;31 the 1 does not set bold, and only the
  // final 31 takes effect. A number too large to be a code changes nothing, even though it ends in
  // 31.
  const std::vector<change> cases{
      {"\x1b[32m", grey_on_black, grey_on_black, {2, 0}},
      {"\x1b[31m", grey_on_black, grey_on_black, {1, 0}},
      {"\x1b[33m", grey_on_black, grey_on_black, {3, 0}},
      {"\x1b[0m", {1, 0}, grey_on_black, grey_on_black},
      // A console whose own colours are bright still shows plain colours plain.
      {"\x1b[32m", white_on_blue, white_on_blue, {2, 4}},
      {"\x1b[0m", {1, 0}, white_on_blue, white_on_blue},
      {"\x1b[m", {3, 5, true}, white_on_blue, white_on_blue},
      {"\x1b[1;34m", grey_on_black, grey_on_black, {4, 0, true}},
      {"\x1b[31;1m", grey_on_black, grey_on_black, {1, 0, true}},
      {"\x1b[1m\x1b[31m", grey_on_black, grey_on_black, {7, 0, true}},  // only the first is read
      {"\x1b[22m", {1, 0, true}, grey_on_black, {1, 0}},
      {"\x1b[94;42m", grey_on_black, grey_on_black, {12, 2}},
      {"\x1b[103m", {1, 4}, grey_on_black, {1, 11}},
      {"\x1b[39m", {1, 2}, white_on_blue, {15, 2}},
      {"\x1b[49m", {1, 2}, white_on_blue, {1, 4}},
      {"\x1b[38;5;196;32m", grey_on_black, grey_on_black, {2, 0}},
      {"\x1b[48;2;1;2;3;31m", grey_on_black, grey_on_black, {1, 0}},
      {"\x1b[4;5;32m", grey_on_black, grey_on_black, {2, 0}},
      {"\x1b[31;0m", grey_on_black, white_on_blue, white_on_blue},
      {"\x1b[99999999999931m", grey_on_black, grey_on_black, grey_on_black},
  };
  for (const change& c : cases) {
    const auto found = find_colour_code(c.code);
    harness::check(found.has_value(), harness::quoted(c.code) + " is no sequence");
    // Only the sequence that was found is passed on, which is why the case with two sequences
    // turns bold but keeps its foreground of 7.
    const console_colours after =
        apply_colour_code(c.code.substr(found->offset, found->length), c.before, c.original);
    harness::expect_eq(colours_text(after), colours_text(c.after), harness::quoted(c.code));
  }
}

}  // namespace

HARNESS_MAIN()
