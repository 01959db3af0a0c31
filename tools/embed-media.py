#!/usr/bin/env python3
"""Writes the media files as C++ arrays (kv_picture_data, kv_speech_data),
for the WebAssembly build, whose assembler has no .incbin.
Usage: embed_media.py PICTURE SPEECH OUT.cpp"""

import sys


def array(name, data):
    rows = [", ".join(str(b) for b in data[i:i + 32]) for i in range(0, len(data), 32)]
    return 'extern "C" const uint8_t %s[] = {\n%s,\n};\n' % (name, ",\n".join(rows))


def main():
    picture, speech, out = sys.argv[1:4]
    text = ["// Made by tools/embed-media.py from the media files; do not edit.\n",
            "#include <cstdint>\n\n"]
    for name, path in (("kv_picture_data", picture), ("kv_speech_data", speech)):
        with open(path, "rb") as f:
            text.append(array(name, f.read()))
    with open(out, "w") as f:
        f.write("".join(text))


if __name__ == "__main__":
    main()
