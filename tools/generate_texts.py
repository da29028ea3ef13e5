#!/usr/bin/env python3
"""Turns the game's texts (src/game/texts.txt) into what the build compiles.

    generate_texts.py TEXTS HOST OUTPUT_DIR

writes, under OUTPUT_DIR:
  game/texts.h         each text as its code page 932 bytes, the UTF-8 form of
                       each file name, and the table of the characters beyond
                       ASCII the texts hold, for a terminal that shows UTF-8;
  game/texts_listed.h  every text by name with its words in UTF-8, for the tests;
  names.json           the page's file name, the two addresses, the label
                       of the password a cleared game shows and the rule of
                       the box each week's status screen opens with, for the build's
                       scripts, the install test and the page;
  names.js             the same names as an ES module, for the page's scripts;
  shown_characters.js  the characters beyond ASCII the texts hold, each with
                       the number of its code page 932 bytes, for the page's
                       width rule;
  texts.json           every text's words by name, for the browser tests.
A file whose contents would not change is left alone, so nothing rebuilds.
Fails, naming the line, on a text code page 932 cannot encode.
"""

import json
import os
import re
import sys

# Python's "cp932" is code page 932 itself; its "shift_jis" maps ～, －, ∥
# and ￢ to other characters and would give other bytes. Its encoder also
# takes a few look-alikes (〜 U+301C for ～ U+FF5E): a character is only
# taken when its bytes decode to it again.
CODE_PAGE = "cp932"

# The texts the build's scripts and the page need by name.
NAMED = ("kPageFileName", "kHomeAddress", "kExtraAddress")

LINE = re.compile(r'^(k[A-Za-z0-9]+)\s+(?:(file)\s+)?"(.*)"\s*$')
REFERENCE = re.compile(r"\{(host|k[A-Za-z0-9]+)\}")

class TextError(Exception):
    pass


def check_character(character, where):
    """Refuses a character that code page 932 does not have as itself."""
    try:
        data = character.encode(CODE_PAGE)
    except UnicodeEncodeError:
        raise TextError(
            f"{where}: {character} (U+{ord(character):04X}) is not in code page 932"
        ) from None
    same = data.decode(CODE_PAGE)
    if same != character:
        raise TextError(
            f"{where}: {character} (U+{ord(character):04X}) is not in code page 932; "
            f"the code page has {same} (U+{ord(same):04X})"
        )


def read_texts(path, host):
    """The texts in the order of the file: (name, words, is_file_name)."""
    texts = []
    known = {"host": host}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where = f"{path}:{number}"
            match = LINE.match(line)
            if not match:
                raise TextError(f'{where}: not a text (kName "words" or kName file "words")')
            name, kind, words = match.groups()
            if name in known:
                raise TextError(f"{where}: {name} is named twice")

            def expand(reference):
                if reference.group(1) not in known:
                    raise TextError(f"{where}: {{{reference.group(1)}}} names no text above")
                return known[reference.group(1)]

            words = REFERENCE.sub(expand, words)
            for character in words:
                check_character(character, where)
            known[name] = words
            texts.append((name, words, kind == "file"))
    missing = [name for name in NAMED if name not in known]
    if missing:
        raise TextError(f"{path}: no {', '.join(missing)}")
    return texts


def cxx_string(data, encoding=CODE_PAGE):
    """A C++ string literal of the text's bytes in `encoding`: each printable
    ASCII character as it is, every byte of any other character escaped, the
    literal split where an escape would swallow the character after it."""
    out = '"'
    after_escape = False
    for character in data:
        if " " <= character <= "~" and character not in '"\\':
            if after_escape and character in "0123456789abcdefABCDEF":
                out += '" "'
            out += character
            after_escape = False
        else:
            out += "".join(f"\\x{byte:02x}" for byte in character.encode(encoding))
            after_escape = True
    return out + '"'


def comment_words(words):
    """The words in quotation marks, which also keep a backslash that ends
    them from joining the comment to the next line."""
    return f'"{words}"'


def shown_characters(texts):
    """Every character beyond ASCII that a text holds, by its code."""
    codes = {}
    for _, words, _ in texts:
        for character in words:
            if ord(character) >= 0x80:
                codes[int.from_bytes(character.encode(CODE_PAGE), "big")] = character
    return codes


def shown_characters_module(texts):
    characters = sorted(shown_characters(texts).items())
    bytes_of = {character: len(character.encode(CODE_PAGE)) for _, character in characters}
    return "\n".join([
        "// The characters beyond ASCII the game's texts hold, each with the number of",
        "// its code page 932 bytes, made by tools/generate_texts.py from",
        "// src/game/texts.txt.",
        f"export const shownCharacterBytes = {json.dumps(bytes_of, ensure_ascii=False)};",
        "",
    ])


def texts_header(texts):
    lines = [
        "// The game's own texts as the code page 932 (Shift-JIS) bytes the console",
        "// and the files receive, made by tools/generate_texts.py from",
        "// src/game/texts.txt: change a text there, not here.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        '#include "platform/screen_characters.h"',
        "",
        "namespace pakupaku::texts {",
        "",
        "// clang-format off",
    ]
    for name, words, is_file_name in texts:
        data = words.encode(CODE_PAGE)
        lines.append(f"// {comment_words(words)}")
        lines.append(
            f"inline constexpr std::string_view {name} = {cxx_string(words)};  // {len(data)} bytes"
        )
        if is_file_name:
            lines.append(f"// {comment_words(words)}, as the file system is given it (UTF-8)")
            lines.append(
                f"inline constexpr std::string_view {name}OnDisk = "
                f"{cxx_string(words, 'utf-8')};"
            )
    codes = shown_characters(texts)
    lines.append("")
    lines.append("// The characters beyond ASCII the texts hold, by their code page 932 code,")
    lines.append("// with their UTF-8: all a terminal that shows UTF-8 needs of the game.")
    lines.append("inline constexpr ScreenCharacter kScreenCharacters[] = {")
    for code in sorted(codes):
        character = codes[code]
        lines.append(
            f"    {{0x{code:04X}, {cxx_string(character, 'utf-8')}}},  // {character}"
        )
    lines.append("};")
    lines += ["", "// clang-format on", "}  // namespace pakupaku::texts", ""]
    return "\n".join(lines)


def listed_header(texts):
    lines = [
        "// Every text of game/texts.h by name, with its words in UTF-8, for the",
        "// tests; made by tools/generate_texts.py from src/game/texts.txt.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        '#include "game/texts.h"',
        "",
        "namespace pakupaku::texts {",
        "",
        "struct ListedText {",
        "  std::string_view name;",
        "  std::string_view bytes;  // the code page 932 bytes the game writes",
        "  std::string_view words;  // the same text in UTF-8",
        "};",
        "",
        "// clang-format off",
        "inline constexpr ListedText kListedTexts[] = {",
    ]
    for name, words, _ in texts:
        lines.append(f'    {{"{name}", {name}, {cxx_string(words, "utf-8")}}},')
    lines += ["};", "// clang-format on", "", "}  // namespace pakupaku::texts", ""]
    return "\n".join(lines)


def names_json(texts, host):
    by_name = {name: words for name, words, _ in texts}
    names = {
        "pageFileName": by_name["kPageFileName"],
        "host": host,
        "homeAddress": by_name["kHomeAddress"],
        "extraAddress": by_name["kExtraAddress"],
        "passwordLabel": by_name["kPasswordLabel"],
        "statusBoxRule": by_name["kBoxRule"],
    }
    return json.dumps(names, ensure_ascii=False, indent=2) + "\n"


def names_module(texts, host):
    names = json.loads(names_json(texts, host))
    lines = [
        "// The names the page shares with the game, made by tools/generate_texts.py",
        "// from src/game/texts.txt and the build's host: change them there.",
    ]
    for key, value in names.items():
        lines.append(f"export const {key} = {json.dumps(value, ensure_ascii=False)};")
    return "\n".join(lines) + "\n"


def write_if_changed(path, contents):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8", newline="") as old:
            if old.read() == contents:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as new:
        new.write(contents)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, host, output = argv[1:]
    try:
        texts = read_texts(source, host)
    except TextError as error:
        print(f"generate_texts.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(os.path.join(output, "game", "texts.h"), texts_header(texts))
    write_if_changed(os.path.join(output, "game", "texts_listed.h"), listed_header(texts))
    write_if_changed(os.path.join(output, "names.json"), names_json(texts, host))
    write_if_changed(os.path.join(output, "names.js"), names_module(texts, host))
    write_if_changed(
        os.path.join(output, "shown_characters.js"), shown_characters_module(texts)
    )
    words = {name: words for name, words, _ in texts}
    write_if_changed(
        os.path.join(output, "texts.json"), json.dumps(words, ensure_ascii=False, indent=2) + "\n"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
